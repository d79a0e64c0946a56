/*
 * Speaks a telephone number through the shared reader, with the Japanese digit words and "purasu"
 * for the plus.
 */
#include "textnorm/tn/ja/Telephone.h"

#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::telephone {

std::optional<std::string> parse(std::string_view text) { return spell_telephone(text, "purasu", DIGITS_JA, kBlankOrPointThousands, kMobileDigits); }

}  // namespace lexwright::tn::ja::telephone
