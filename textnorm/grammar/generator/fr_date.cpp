// French dates: "1er mai", "15 mars 2024", "5/5/2020", "5-5-2020", and decades ("1990s"). Dates
// with an English month name first ("march 3rd, 2024") as well.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar fr_date(const EuropeanGrammars& g) {
    const auto& w = g.words;
    auto days = day_pairs(g);
    days.push_back({"1er", sp(w.days[1])});
    const auto month = month_name(g);
    const auto year = four_digit_year(g);
    const auto named = concat({string_map(days), blanks(), month, optional(concat({blanks(), year}))});
    return compact(unite({decade(g), digit_date(g, "/-"), named, month_name_first(g)}));
}

}  // namespace lexwright::grammargen
