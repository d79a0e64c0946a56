// Amounts with a currency sign before them, or "€" or "EUR" after them: "€5", "2,50 €", "$1.50".
// Amounts with a scale word are not in the grammar yet and keep another reading.
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar es_money(const EuropeanGrammars& g) { return european_money(g); }

}  // namespace lexwright::grammargen
