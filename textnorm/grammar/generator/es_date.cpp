// Spanish dates: "5 de mayo", "5 de mayo de 2020", "5/5/2020", "5-5-2020", and decades ("1990s").
// Dates with an English month name first ("march 3rd, 2024") as well.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar es_date(const EuropeanGrammars& g) {
    const auto& w = g.words;
    auto days = day_pairs(g);
    const auto month = month_name(g);
    const auto of = concat({blanks(), remove(either_case("de")), blanks()});
    const auto year = four_digit_year(g);
    const auto named = concat({string_map(days), of, insert(w.dayMonthJoiner), month,
                               optional(concat({of, insert(w.monthYearJoiner), year}))});
    return compact(unite({decade(g), digit_date(g, "/-"), named, month_name_first(g)}));
}

}  // namespace lexwright::grammargen
