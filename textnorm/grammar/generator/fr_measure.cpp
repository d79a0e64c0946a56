// Measures: a number and a unit of the unit table, after a blank or, for units that are not one
// letter, straight after the number ("5 km", "1,5kg", "-1 °C", "50%").
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar fr_measure(const EuropeanGrammars& g) { return european_measure(g); }

}  // namespace lexwright::grammargen
