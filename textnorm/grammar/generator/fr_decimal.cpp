// French decimals: a decimal comma, or a lone point that groups nothing ("3,14", "3.5"), and an
// optional scale word ("2,5 millions").
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar fr_decimal(const EuropeanGrammars& g) { return european_decimal(g, true); }

}  // namespace lexwright::grammargen
