// German decimals: a decimal comma ("3,14", "-0,5", "1.000,5", ",5") and an optional scale word.
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar de_decimal(const EuropeanGrammars& g) { return european_decimal(g, false); }

}  // namespace lexwright::grammargen
