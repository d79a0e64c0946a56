// German times: "8:15", "08:05", "8 : 15", and "8 Uhr", "8 UHR 30" with the hour's word in any case;
// scores after the words that show one ("endete 2:1").
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include "textnorm/tn/de/Time.h"

namespace lexwright::grammargen {

Grammar de_time(const EuropeanGrammars& g) {
    const auto minute = unite({insert("00"), concat({blanks(), minute_digits()})});
    const auto hours = concat({hour_digits(), blanks(), remove(either_case("uhr")), minute});
    // "8:15 Uhr": the word after a clock time is not read twice.
    const auto afterClock = optional(concat({blanks(), remove(either_case("uhr"))}));
    // "endete 2:1": a score, after the words that show one.
    Grammar before = accept(tn::de::time::SCORE_WORDS_BEFORE[0]);
    for (const auto w : tn::de::time::SCORE_WORDS_BEFORE) before = unite({before, de_lower_or_capital(w)});
    const auto goals = compose(concat({byte_class(is_digit), optional(byte_class(is_digit))}), g.number);
    const auto one = concat({goals, remove(":"), insert(" zu"), goals});
    const auto score = concat({insert(" "), before, blanks(), one, star(concat({accept(","), blanks(), one}))});
    return compact(unite({concat({colon_clock(g), afterClock}), compose(hours, clock_words(g)), score}));
}

}  // namespace lexwright::grammargen
