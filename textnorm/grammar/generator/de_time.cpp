// German times: "8:15", "08:05", "8 : 15", and "8 Uhr", "8 UHR 30" with the hour's word in any case.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar de_time(const EuropeanGrammars& g) {
    const auto minute = unite({insert("00"), concat({blanks(), minute_digits()})});
    const auto hours = concat({hour_digits(), blanks(), remove(either_case("uhr")), minute});
    // "8:15 Uhr": the word after a clock time is not read twice.
    const auto afterClock = optional(concat({blanks(), remove(either_case("uhr"))}));
    return compact(unite({concat({colon_clock(g), afterClock}), compose(hours, clock_words(g))}));
}

}  // namespace lexwright::grammargen
