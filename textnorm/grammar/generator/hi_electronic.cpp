// Hindi e-mail and web addresses, spelled character by character with the Hindi words; addresses
// in ASCII only.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_electronic_words(const HindiWords& w) { return address_words(w.address); }

}  // namespace lexwright::grammargen
