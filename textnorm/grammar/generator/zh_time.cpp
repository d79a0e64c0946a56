// Mandarin times, read as the rule path reads them: "8点30分", "8点 30 分", "14时" and "14:30", on
// the 24-hour clock; the full hour with "zheng", minutes below ten with "ling".
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_time_words(const ChineseWords& w) {
    const auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    const auto hour = value_map(0, 23, [&](int h) { return sp(trim(w.hourParts[static_cast<std::size_t>(h)])); });
    const auto minute = value_map(0, 59, [&](int m) { return sp(m == 0 ? w.oclock : w.minuteParts[static_cast<std::size_t>(m)]); });
    const auto blanks = star(remove(" "));
    const auto clock = concat({hour, blanks, remove(":"), blanks, minute});
    const auto marker = unite({remove("\u65F6"), remove("\u70B9")});
    const auto oclock = insert(sp(w.oclock));
    const auto kanji = concat({hour, marker, unite({concat({blanks, oclock}), concat({blanks, minute, blanks, star(remove("\u5206"))})})});
    return compact(unite({clock, kanji}));
}

}  // namespace lexwright::grammargen
