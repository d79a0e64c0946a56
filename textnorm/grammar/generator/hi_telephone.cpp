// Hindi telephone numbers: digit groups read digit by digit with the Hindi digit words.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_telephone_words(const HindiWords& w) { return telephone_words(w.telephone); }

}  // namespace lexwright::grammargen
