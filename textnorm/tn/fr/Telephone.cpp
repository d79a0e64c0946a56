#include "textnorm/tn/fr/Telephone.h"

#include <array>

#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::telephone {

namespace {

// The digit words are the first ten number words.
constexpr std::array<std::string_view, 10> kDigits = first_ten_words(UNITS_FR);

}  // namespace

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "plus", kDigits, kBlankOrPointThousands); }

}  // namespace lexwright::tn::fr::telephone
