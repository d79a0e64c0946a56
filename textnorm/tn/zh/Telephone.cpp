/*
 * Hands the text to the shared telephone reader together with the Mandarin digit words and the
 * settings for this language.
 */
#include "textnorm/tn/zh/Telephone.h"

#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::telephone {

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "jia", DIGITS_ZH, kBlankOrPointThousands, kMobileDigits); }

}  // namespace lexwright::tn::zh::telephone
