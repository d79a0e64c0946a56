// Spanish cardinals: "42", "1.000.000", "1 000 000", "1,000,000", "-5".
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

// Unites the shared European cardinal and counted grammars, so a text that either one accepts is
// read.
Grammar es_cardinal(const EuropeanGrammars& g) { return unite({european_cardinal(g, false), european_counted(g, false)}); }

}  // namespace lexwright::grammargen
