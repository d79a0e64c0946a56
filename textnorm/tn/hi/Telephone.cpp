/*
 * Spells telephone numbers through the shared reader, handing it the Hindi digit words and "plus".
 */
#include "textnorm/tn/hi/Telephone.h"

#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::telephone {

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "plus", DIGITS, kBlankOrPointThousands, kMobileDigits); }

}  // namespace lexwright::tn::hi::telephone
