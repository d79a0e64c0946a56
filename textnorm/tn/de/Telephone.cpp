/*
 * Supplies the shared telephone speller and digit reader with what is German: the digit words, the
 * spoken "plus" and the thousands style; the scanning itself happens in those helpers.
 */
#include "textnorm/tn/de/Telephone.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/Telephone.h"

namespace lexwright::tn::de::telephone {

static_assert(filled(DIGITS));

std::vector<std::string_view> digit_words(std::string_view text) {
    return digit_words_with(text, DIGITS);
}

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "plus", DIGITS, kBlankOrPointThousands); }

}  // namespace lexwright::tn::de::telephone
