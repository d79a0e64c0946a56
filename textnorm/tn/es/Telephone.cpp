#include "textnorm/tn/es/Telephone.h"

#include <array>

#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::telephone {

namespace {

// The digit words are the first ten number words.
constexpr std::array<std::string_view, 10> kDigits = first_ten_words(ONES);

}  // namespace

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "mas", kDigits, kBlankOrPointThousands); }

}  // namespace lexwright::tn::es::telephone
