// Mandarin e-mail and web addresses, spelled character by character with the Mandarin words;
// ASCII only, as the rule reads them.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_electronic_words(const ChineseWords& w) { return address_words(w.address); }

}  // namespace lexwright::grammargen
