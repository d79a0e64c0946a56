// English numeric dates, read as the rule path reads them: three parts split by two "/", "-" or
// "." ("12/25/2024", "25/12/24", "2024-01-15"): month, day and year; day, month and year when the
// first part is 13 or more; year, month and day when the first part has four characters. Days and
// months of one or two digits. Plain years ("1984") and decades ("1990s", "'90s") as the rule
// reads them.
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

// A day of the month: leading zeros, then 1 to 31, then any run of ordinal suffixes as the rule
// strips them ("5th", "05", "1st").
Grammar month_day(const EnglishNumberWords& w) {
    std::vector<std::pair<std::string, std::string>> days;
    for (int d = 1; d <= 31; ++d) days.push_back({std::to_string(d), sp(w.dayOrdinals[static_cast<std::size_t>(d - 1)])});
    return concat({star(remove("0")), string_map(days), star(remove("th")), star(remove("rd")), star(remove("nd")),
                   star(remove("st"))});
}

// A month key in any case with any trailing dots ("Jan.", "SEPT"), written as the month's name.
Grammar month_name(const EnglishNumberWords& w, bool dots) {
    Grammar names;
    names.SetStart(names.AddState());
    for (const auto& [key, name] : w.monthKeys) ::fst::Union(&names, concat({remove_any_case(key), insert(sp(name))}));
    return dots ? concat({names, star(remove("."))}) : names;
}

// Dates with a month name: month and day, or day and month ("the fifth of january"), split by
// blanks, "," or "-", with a year of four digits after them ("january fifth, twenty twenty four"
// when a "," is written); and the month name first in a numeric date ("Jan/5/2024").
Grammar word_dates(const EnglishNumberWords& w, const Grammar& year4, const Grammar& yearAny) {
    const auto day = month_day(w);
    const auto month = month_name(w, true);
    const auto anyMark = unite({accept(" "), accept(","), accept("-")});
    const auto noComma = remove(plus(unite({accept(" "), accept("-")})));
    const auto any = remove(plus(anyMark));
    const auto withComma = remove(concat({star(anyMark), accept(","), star(anyMark)}));
    const auto year = concat({year4, star(remove("."))});
    const auto commaYear = concat({insert(","), year});

    const auto dayFirstStart = concat({optional(remove("the ")), insert(" the"), day, insert(" of")});
    Grammar all;
    all.SetStart(all.AddState());
    for (const auto& [first, second] : {std::pair{month, day}, std::pair{dayFirstStart, month}}) {
        ::fst::Union(&all, concat({first, any, second}));
        ::fst::Union(&all, concat({first, noComma, second, noComma, year}));
        ::fst::Union(&all, concat({first, withComma, second, any, commaYear}));
        ::fst::Union(&all, concat({first, noComma, second, withComma, commaYear}));
    }
    for (const char* separator : {"/", "-", "."}) {
        const auto sep = remove(separator);
        ::fst::Union(&all, concat({month_name(w, std::string(separator) != "."), sep, day, sep, yearAny}));
    }
    return all;
}

// Quarters ("3Q 2024", "1Q24": "the third quarter of twenty twenty four") and years with an era
// ("44 b.c.": "forty four BC").
Grammar quarters_and_eras(const EnglishNumberWords& w) {
    const auto blanks = star(remove(" "));
    std::vector<std::pair<std::string, std::string>> quarters, years;
    for (int q = 1; q <= 4; ++q) quarters.push_back({std::to_string(q), " the" + sp(w.dayOrdinals[static_cast<std::size_t>(q - 1)]) + " quarter of"});
    for (int y = 0; y <= 9999; ++y) years.push_back({std::to_string(y), sp(w.years[static_cast<std::size_t>(y)])});
    std::vector<std::pair<std::string, std::string>> quarterYears;
    for (int y = 0; y <= 99; ++y) quarterYears.push_back({two(y), sp(w.years[static_cast<std::size_t>(y)])});
    for (int y = 0; y <= 9999; ++y) {
        std::string digits = std::to_string(y);
        digits.insert(0, 4 - digits.size(), '0');
        quarterYears.push_back({digits, sp(w.years[static_cast<std::size_t>(y)])});
    }
    const auto quarter = concat({string_map(quarters), blanks, remove(unite({accept("Q"), accept("q")})), blanks,
                                 string_map(quarterYears)});
    const auto dots = star(remove("."));
    const auto era = [&](const char* first, const char* second) {
        return concat({dots, remove_any_case(first), dots, remove_any_case(second), dots,
                       insert(" " + std::string(1, static_cast<char>(first[0] - 'a' + 'A')) +
                              std::string(1, static_cast<char>(second[0] - 'a' + 'A')))});
    };
    const auto eraYear = concat({star(remove("0")), string_map(years)});
    return unite({quarter, concat({eraYear, remove(" "), unite({era("a", "d"), era("b", "c")})})});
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
    std::vector<std::pair<std::string, std::string>> yearForms;
    for (const auto& [written, spoken] : w.yearForms) yearForms.push_back({written, sp(spoken)});
    ::fst::Union(&all, string_map(yearForms));
    ::fst::Union(&all, word_dates(w, year4, yearAny));
    ::fst::Union(&all, quarters_and_eras(w));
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
