// Telephone numbers read digit by digit, group by group: "030 1234567", "(030) 123-4567", "+49 30 123".
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar fr_telephone(const EuropeanGrammars& g) { return european_telephone(g); }

}  // namespace lexwright::grammargen
