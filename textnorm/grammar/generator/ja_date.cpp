// Japanese dates, read as the rule path reads them and spoken year, month, day: decades
// ("1990s"), "2024年3月15日" (the day marker may be left out), an English month name first
// ("march 15, 2024") and digit dates year first ("2024/03/15", "2024-3-15").
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_date_words(const JapaneseWords& w) {
    const auto names = english_month_names();
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto number = ja_number(w);
    const auto month = value_map(1, 12, [&](int m) { return sp(w.months[static_cast<std::size_t>(m - 1)]); });
    const auto day = value_map(1, 31, [&](int d) { return sp(w.days[static_cast<std::size_t>(d - 1)]); });
    const auto year = concat({compose(digits_up_to(4), compose(plus(digit), number)), insert(sp(w.year))});
    const auto year4 = concat({compose(concat({nz, digit, digit, digit}), number), insert(sp(w.year))});
    const auto blanks = star(remove(" "));

    const auto decade = concat({compose(concat({nz, digit, digit, accept("0")}), number), remove("s"), insert(sp(w.decade))});
    // A day without its marker costs a little more, so that a marker after it is read with it.
    const auto kanji = concat({year, remove("\u5E74"), month, remove("\u6708"),
                               unite({concat({day, remove("\u65E5")}), weighted(concat({blanks, day, blanks}), kUnmarkedDay)})});
    // Without a year: the month and its day with the marker, or the month alone.
    const auto monthDay = concat({month, remove("\u6708"), optional(concat({day, remove("\u65E5")}))});
    Grammar yearFirst;
    yearFirst.SetStart(yearFirst.AddState());
    for (const char* separator : {"/", "-"}) {
        ::fst::Union(&yearFirst, concat({year4, remove(separator), month, remove(separator), day}));
    }
    const auto ending = optional(remove(unite({accept("st"), accept("nd"), accept("rd"), accept("th")})));
    Grammar monthFirst;
    monthFirst.SetStart(monthFirst.AddState());
    for (int m = 0; m < 12; ++m) {
        ::fst::Union(&monthFirst, concat({remove_any_case(names[static_cast<std::size_t>(m)]), insert(sp(w.months[static_cast<std::size_t>(m)])),
                                          remove(" "), day, ending}));
    }
    return compact(unite({decade, kanji, monthDay, yearFirst, monthFirst}));
}

// "march 15, 2024" and "march 15 2024": the year is spoken first, so the date is a token of
// fields.
Grammar ja_date_with_year_last(const JapaneseWords& w) {
    const auto names = english_month_names();
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto day = value_map(1, 31, [&](int d) { return sp(w.days[static_cast<std::size_t>(d - 1)]); });
    const auto ending = optional(remove(unite({accept("st"), accept("nd"), accept("rd"), accept("th")})));
    const auto year4 = concat({compose(concat({nz, digit, digit, digit}), ja_number(w)), insert(sp(w.year))});
    Grammar month;
    month.SetStart(month.AddState());
    for (int m = 0; m < 12; ++m) {
        ::fst::Union(&month, concat({remove_any_case(names[static_cast<std::size_t>(m)]), insert(sp(w.months[static_cast<std::size_t>(m)]))}));
    }
    return compact(date_fields(concat({month, remove(" ")}), concat({day, ending}),
                               concat({optional(remove(",")), remove(" "), year4})));
}

}  // namespace lexwright::grammargen
