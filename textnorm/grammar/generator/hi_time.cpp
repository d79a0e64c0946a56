// Hindi times, read as the rule path reads them: "14:30", "9 : 05" on the 24-hour clock, the full
// hour with its own word ("chaudah baje"). The written forms with "baje" keep their name reading.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_time_words(const HindiWords& w) {
    const auto word = [&](int v) { return sp(w.hundred[static_cast<std::size_t>(v)]); };
    const auto hour = value_map(0, 23, word);
    const auto blanks = star(remove(" "));
    const auto colon = concat({blanks, remove(":"), blanks});
    const auto fullHour = concat({hour, colon, compose(plus(accept("0")), remove(plus(accept("0")))), insert(sp(w.oclock))});
    const auto minutes = concat({hour, insert(sp(w.hourJoin)), colon, value_map(1, 59, word), insert(sp(w.minuteWord))});
    return compact(unite({fullHour, minutes}));
}

}  // namespace lexwright::grammargen
