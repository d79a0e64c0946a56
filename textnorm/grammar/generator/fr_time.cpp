// French times: "14h30", "8H05", "12h", "14h 30", and "14:30", "9 : 05".
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

// Unites the colon clock with the "h" form, which drops the "h" and supplies "00" when no minutes
// follow, so clock_words gets minutes even for "12h".
Grammar fr_time(const EuropeanGrammars& g) {
    const auto minute = unite({insert("00"), concat({star(remove(" ")), minute_digits()})});
    const auto hours = concat({hour_digits(), remove(either_case("h")), minute});
    return compact(unite({colon_clock(g), compose(hours, clock_words(g))}));
}

}  // namespace lexwright::grammargen
