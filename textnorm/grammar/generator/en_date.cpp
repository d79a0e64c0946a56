// English numeric dates, read as the rule path reads them: three parts split by two "/", "-" or
// "." ("12/25/2024", "25/12/24", "2024-01-15"): month, day and year; day, month and year when the
// first part is 13 or more; year, month and day when the first part has four characters. Days and
// months of one or two digits. Word dates, decades, quarters, eras and plain years are not in the
// grammar yet and keep their name or number reading.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

namespace {

std::string two(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// The values lo..hi written with one or two digits (a leading zero allowed), each spoken.
Grammar values(int lo, int hi, const std::function<std::string(int)>& spoken) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int v = lo; v <= hi; ++v) {
        pairs.push_back({two(v), spoken(v)});
        if (v < 10) pairs.push_back({std::to_string(v), spoken(v)});
    }
    return string_map(pairs);
}

}  // namespace

Grammar en_date_words(const EnglishNumberWords& w) {
    const auto month = [&](int m) { return sp(w.monthNames[static_cast<std::size_t>(m - 1)]); };
    const auto day = [&](int d) { return sp(w.dayOrdinals[static_cast<std::size_t>(d - 1)]); };

    std::vector<std::pair<std::string, std::string>> fourDigitYears, twoDigitYears;
    for (int y = 0; y <= 9999; ++y) {
        std::string digits = std::to_string(y);
        digits.insert(0, 4 - digits.size(), '0');
        fourDigitYears.push_back({digits, sp(w.years[static_cast<std::size_t>(y)])});
    }
    for (int y = 0; y <= 99; ++y) {
        // Two-digit years starting with 0 are spelled ("05", zero five); others are numbers.
        std::string spoken = y < 10 ? sp(w.ones[0]) + sp(w.ones[static_cast<std::size_t>(y)])
                             : y < 20 ? sp(w.ones[static_cast<std::size_t>(y)])
                                      : sp(w.tens[static_cast<std::size_t>(y / 10 - 2)]) +
                                            (y % 10 ? sp(w.ones[static_cast<std::size_t>(y % 10)]) : "");
        twoDigitYears.push_back({two(y), spoken});
    }
    const auto year4 = string_map(fourDigitYears);
    const auto yearAny = unite({year4, string_map(twoDigitYears)});

    Grammar all;
    all.SetStart(all.AddState());
    for (const char* separator : {"/", "-", "."}) {
        const auto sep = remove(separator);
        const auto monthDayYear = concat({values(1, 12, month), sep, values(1, 31, day), sep, yearAny});
        const auto dayMonthYear =
            concat({insert(" the"), values(13, 31, day), insert(" of"), sep, values(1, 12, month), sep, yearAny});
        ::fst::Union(&all, monthDayYear);
        ::fst::Union(&all, dayMonthYear);
    }
    return compact(all);
}

// Year, month and day as written: the fields come in the written order and the verbaliser speaks
// only the order month, day, year, so the driver's orderings of the fields find it.
Grammar en_date_year_first(const EnglishNumberWords& w) {
    const auto month = [&](int m) { return sp(w.monthNames[static_cast<std::size_t>(m - 1)]); };
    const auto day = [&](int d) { return sp(w.dayOrdinals[static_cast<std::size_t>(d - 1)]); };
    std::vector<std::pair<std::string, std::string>> fourDigitYears;
    for (int y = 0; y <= 9999; ++y) {
        std::string digits = std::to_string(y);
        digits.insert(0, 4 - digits.size(), '0');
        fourDigitYears.push_back({digits, sp(w.years[static_cast<std::size_t>(y)])});
    }
    const auto year4 = string_map(fourDigitYears);
    const auto daySuffix = optional(remove(unite({accept("st"), accept("nd"), accept("rd"), accept("th")})));
    Grammar all;
    all.SetStart(all.AddState());
    for (const char* separator : {"/", "-", "."}) {
        const auto sep = remove(separator);
        ::fst::Union(&all, concat({insert("tokens { date { year: \""), year4, sep, insert("\" month: \""),
                                   values(1, 12, month), sep, insert("\" day: \""), values(1, 31, day), daySuffix,
                                   insert("\" } } ")}));
    }
    return compact(all);
}

Grammar en_date_verbalizer() {
    const auto value = sigma_star();
    return optimize(concat({remove(" tokens {  date { month: \""), value, remove("\" day: \""), value,
                            remove("\" year: \""), value, remove("\"  }  } ")}));
}

}  // namespace lexwright::grammargen
