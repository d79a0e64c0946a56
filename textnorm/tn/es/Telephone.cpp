/*
 * Spells a telephone number through the shared spell_telephone with Spanish digit words; parse
 * first asks is_national_shape whether blanks split the digits as in a national number.
 */
#include "textnorm/tn/es/Telephone.h"

#include <array>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::telephone {

namespace {

// The digit words are the first ten number words.
constexpr std::array<std::string_view, 10> kDigits = first_ten_words(ONES);

}  // namespace

bool is_national_shape(std::string_view text) {
    std::string_view t = trim_whitespace(text);
    if (t.ends_with('.')) t.remove_suffix(1);  // a sentence's full stop
    // Eleven is nine digits plus the blanks at 3 and 7; testing the size first keeps t[0] off an
    // empty text.
    if (t.size() != 11 || t[0] < '6' || t[0] > '9') return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if ((i == 3 || i == 7) ? t[i] != ' ' : !is_ascii_digit(t[i])) return false;
    }
    return true;
}

std::optional<std::string> parse(std::string_view text) {
    // "600 123 456" passes an empty view in place of the thousands marks.
    return spell_telephone(text, "mas", kDigits, is_national_shape(text) ? std::string_view() : kBlankOrPointThousands);
}

}  // namespace lexwright::tn::es::telephone
