// Mandarin dates, read as the rule path reads them: decades ("1990s"), dates with markers
// ("2024年3月5日", "3月5号", "2024年", "12月"), an English month name first ("March 5, 2024") and
// digit dates ("2024-03-05", "5/3/2024"); the year spelled digit by digit, then month and day.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

namespace {

Grammar month_words(const ChineseWords& w) {
    return concat({compose(value_map(1, 12, [](int m) { return std::to_string(m); }), zh_number(w)), insert(sp(w.month))});
}

Grammar day_words(const ChineseWords& w) {
    return concat({compose(value_map(1, 31, [](int d) { return std::to_string(d); }), zh_number(w)), insert(sp(w.day))});
}

// A year's digits spelled without their leading zeros.
Grammar spelled_year(const ChineseWords& w) {
    return concat({remove(star(accept("0"))), compose(concat({byte_class(is_nonzero_digit), star(byte_class(is_digit))}),
                                                      plus(digit_words(w.digits))),
                   insert(sp(w.year))});
}

// The ending after an English day number, in any letter case ("5th", "5TH"), read as nothing.
Grammar day_ending() {
    return optional(unite({remove_any_case("st"), remove_any_case("nd"), remove_any_case("rd"), remove_any_case("th")}));
}

}  // namespace

Grammar zh_date_words(const ChineseWords& w) {
    const auto names = english_month_names();
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto number = zh_number(w);
    const auto spell = digit_words(w.digits);
    const auto monthWords = month_words(w);
    const auto dayWords = day_words(w);
    const auto blanks = star(remove(" "));

    const auto decade = concat({compose(concat({nz, digit, digit, accept("0")}), plus(spell)), remove("s"), insert(sp(w.decade))});
    // Marked: a year as written, a month, a day; at least the year or the month.
    const auto yearMarked = concat({plus(spell), remove("\u5E74"), insert(sp(w.year))});
    const auto monthMarked = concat({blanks, monthWords, blanks, remove("\u6708")});
    // A day without its marker costs a little more, so that a marker after it is read with it and
    // not left to be said again.
    const auto dayMarked = unite({concat({blanks, dayWords, blanks, unite({remove("\u65E5"), remove("\u53F7")})}),
                                  weighted(concat({blanks, dayWords, blanks}), kUnmarkedDay)});
    const auto marked = unite({concat({yearMarked, optional(monthMarked), optional(dayMarked)}), concat({monthMarked, optional(dayMarked)})});
    // A date whose day has its marker, with the time of day right after it ("3月4日10:30"), is one
    // token: the marker is read once.
    const auto dayWithMarker = concat({blanks, dayWords, blanks, unite({remove("\u65E5"), remove("\u53F7")})});
    const auto withTime = concat({unite({concat({yearMarked, monthMarked, dayWithMarker}), concat({monthMarked, dayWithMarker})}),
                                  zh_time_words(w)});

    // Digit dates: a four-digit first piece is the year, else day, month, year; the year spelled
    // without its leading zeros.
    const auto yearDigits = spelled_year(w);
    Grammar numeric;
    numeric.SetStart(numeric.AddState());
    for (const char* separator : {"/", "-"}) {
        const auto sep = remove(separator);
        ::fst::Union(&numeric, concat({compose(concat({digit, digit, digit, digit}), yearDigits), sep, monthWords, sep,
                                       compose(plus(digit), dayWords)}));
    }
    const auto ending = day_ending();
    Grammar monthFirst;
    monthFirst.SetStart(monthFirst.AddState());
    for (int m = 0; m < 12; ++m) {
        ::fst::Union(&monthFirst, concat({remove_any_case(names[static_cast<std::size_t>(m)]), compose(insert(std::to_string(m + 1)), monthWords), remove(" "),
                                          dayWords, ending}));
    }
    return compact(unite({decade, marked, withTime, numeric, monthFirst}));
}

// Day, month and year ("5/3/2024") and an English month name with a year ("March 5, 2024"): the
// year is spoken first, so the date is a token of fields.
Grammar zh_date_with_year_last(const ChineseWords& w) {
    const auto names = english_month_names();
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto number = zh_number(w);
    const auto spell = digit_words(w.digits);
    const auto monthWords = month_words(w);
    const auto dayWords = day_words(w);
    const auto yearDigits = spelled_year(w);
    const auto shortDay = compose(unite({digit, concat({digit, digit})}), dayWords);
    Grammar all;
    all.SetStart(all.AddState());
    for (const char* separator : {"/", "-"}) {
        const auto sep = remove(separator);
        ::fst::Union(&all, concat({insert("tokens { date { day: \""), shortDay, insert("\" month: \""), sep, monthWords, sep,
                                   insert("\" year: \""), yearDigits, insert("\" } } ")}));
    }
    const auto ending = day_ending();
    Grammar month;
    month.SetStart(month.AddState());
    for (int m = 0; m < 12; ++m) {
        ::fst::Union(&month, concat({remove_any_case(names[static_cast<std::size_t>(m)]), compose(insert(std::to_string(m + 1)), monthWords)}));
    }
    const auto year4 = concat({compose(concat({nz, digit, digit, digit}), plus(spell)), insert(sp(w.year))});
    ::fst::Union(&all, date_fields(concat({month, remove(" ")}), concat({dayWords, ending}),
                                   concat({optional(remove(",")), remove(" "), year4})));
    return compact(all);
}

}  // namespace lexwright::grammargen
