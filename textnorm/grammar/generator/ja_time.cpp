// Japanese times, read as the rule path reads them: "3:15" (blanks around the colon allowed),
// "3時", "3時15分" and "3時15", on the 24-hour clock; hours and minutes with their own words.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_time_words(const JapaneseWords& w) {
    const auto hour = value_map(0, 23, [&](int h) { return sp(w.hours[static_cast<std::size_t>(h)]); });
    const auto minute = value_map(0, 59, [&](int m) { return m == 0 ? std::string() : sp(w.minutes[static_cast<std::size_t>(m)]); });
    const auto blanks = star(remove(" "));
    const auto clock = concat({hour, blanks, remove(":"), blanks, minute});
    const auto kanji = concat({hour, remove("\u6642"), optional(unite({concat({minute, remove("\u5206")}),
                                                                         concat({blanks, minute, blanks})}))});
    return compact(unite({clock, kanji}));
}

}  // namespace lexwright::grammargen
