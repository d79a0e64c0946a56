// Spanish times: "14:30", " 7 : 5 ".
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

// Returns the shared colon clock grammar unchanged, with no form peculiar to Spanish added.
Grammar es_time(const EuropeanGrammars& g) { return colon_clock(g); }

}  // namespace lexwright::grammargen
