// Addresses spelled character by character: "ab.c@de.f", "https://www.ab.c/d-e", "www.ab1.c". Characters
// beyond ASCII keep another reading.
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar de_electronic(const EuropeanGrammars& g) { return european_electronic(g); }

}  // namespace lexwright::grammargen
