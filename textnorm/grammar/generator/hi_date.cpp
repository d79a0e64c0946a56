// Hindi dates, read as the rule path reads them and spoken day, month, year: decades ("1990s"),
// digit dates split by "/" or "-" ("5/6/2024", "05-06-2024"), the day before an English month
// name ("5 june 2024", "1st january, 2024") and the month name first ("june 5, 2024").
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_date_words(const HindiWords& w) {
    const auto names = english_month_names();
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto number = hi_number(w);
    const auto word = [&](int v) { return sp(w.hundred[static_cast<std::size_t>(v)]); };
    const auto day = value_map(1, 31, word);
    const auto month = value_map(1, 12, [&](int m) { return sp(w.months[static_cast<std::size_t>(m - 1)]); });
    // A year from 1100 to 1999 is said in hundreds.
    std::vector<std::pair<std::string, std::string>> centuryPairs;
    for (const auto& [written, spoken] : w.centuryYears) centuryPairs.push_back({written, sp(spoken)});
    const auto century = string_map(centuryPairs);
    const auto yearNumber = optimize(unite({without(number, century), century}));
    const auto year = compose(digits_up_to(4), yearNumber);
    const auto year4 = compose(concat({digit, digit, digit, digit}), yearNumber);

    const auto decade = concat({compose(concat({nz, digit, digit, accept("0")}), number), remove("s"), insert(sp(w.decade))});
    Grammar digitDate;
    digitDate.SetStart(digitDate.AddState());
    for (const char* separator : {"/", "-"}) {
        ::fst::Union(&digitDate, concat({day, remove(separator), month, remove(separator), compose(plus(digit), year)}));
    }
    Grammar monthName;
    monthName.SetStart(monthName.AddState());
    for (int m = 0; m < 12; ++m) {
        ::fst::Union(&monthName, concat({remove_any_case(names[static_cast<std::size_t>(m)]), insert(sp(w.months[static_cast<std::size_t>(m)]))}));
    }
    for (const auto& [written, m] : w.writtenMonths) {
        ::fst::Union(&monthName, concat({remove(written), insert(sp(w.months[static_cast<std::size_t>(m - 1)]))}));
    }
    const auto ending = optional(remove(unite({accept("st"), accept("nd"), accept("rd"), accept("th")})));
    const auto dayWord = concat({day, ending});
    const auto blank = remove(" ");
    const auto dayFirst = concat({dayWord, blank, monthName, optional(remove(",")), optional(concat({blank, year4}))});
    // Month first is spoken day first: each month is its own path, so its word follows the day's.
    Grammar monthFirstSwapped;
    monthFirstSwapped.SetStart(monthFirstSwapped.AddState());
    for (int m = 0; m < 12; ++m) {
        ::fst::Union(&monthFirstSwapped,
                     concat({remove_any_case(names[static_cast<std::size_t>(m)]), blank, dayWord, insert(sp(w.months[static_cast<std::size_t>(m)])),
                             optional(concat({optional(remove(",")), blank, year4}))}));
    }
    return compact(unite({decade, digitDate, dayFirst, monthFirstSwapped}));
}

}  // namespace lexwright::grammargen
