#include "textnorm/tn/de/Telephone.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Telephone.h"

namespace lexwright::tn::de::telephone {

static_assert(filled(DIGITS));

std::vector<std::string_view> digit_words(std::string_view text) {
    std::vector<std::string_view> words;
    for (char c : text)
        if (is_ascii_digit(c)) words.push_back(DIGITS[static_cast<std::size_t>(c - '0')]);
    return words;
}

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "plus", DIGITS); }

}  // namespace lexwright::tn::de::telephone
