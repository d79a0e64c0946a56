// Hindi times, read as the rule path reads them: "14:30", "9 : 05" on the 24-hour clock, and the
// spoken shape written with digits ("5 baje", "5 baj kar 30 minat"), letters in either case; the
// full hour with its own word ("chaudah baje").
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_time_words(const HindiWords& w) {
    const auto word = [&](int v) { return sp(w.hundred[static_cast<std::size_t>(v)]); };
    const auto hour = value_map(0, 23, word);
    const auto blanks = star(remove(" "));
    const auto oclock = insert(sp(w.oclock));
    const auto minute = unite({concat({remove(plus(accept("0"))), oclock}),
                               concat({insert(sp(w.hourJoin)), value_map(1, 59, word), insert(sp(w.minuteWord))})});
    const auto clock = concat({hour, blanks, remove(":"), blanks, minute});
    const auto minuteWord = optional(concat({blanks, unite({remove_any_case("minat"), remove_any_case("minute")})}));
    const auto written = concat({hour, blanks, unite({concat({remove_any_case("baje"), oclock}),
                                                      concat({remove_any_case("baj kar"), blanks, minute, minuteWord})})});
    // "बजे" after the time, which its words say.
    const auto baje = concat({plus(remove(" ")), remove("\u092C\u091C\u0947")});
    const auto beforeBaje = unite({concat({clock, baje}), concat({hour, baje, oclock})});
    return compact(unite({clock, written, beforeBaje}));
}

}  // namespace lexwright::grammargen
