// Japanese e-mail and web addresses, spelled character by character with the Japanese words;
// ASCII only, as the rule reads them.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_electronic_words(const JapaneseWords& w) { return address_words(w.address); }

}  // namespace lexwright::grammargen
