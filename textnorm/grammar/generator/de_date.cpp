// German dates: "03.05.2024", "3/5/24", "3-5-2024", "3. mai 2024", "3. Mai", and decades ("1990s").
// Dates with an English month name first ("march 3rd, 2024") as well.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar de_date(const EuropeanGrammars& g) {
    auto days = day_pairs(g);
    const auto month = month_name(g);
    const auto year = four_digit_year(g);
    const auto named = concat({string_map(days), remove("."), blanks(), month, optional(concat({blanks(), year}))});
    return compact(unite({decade(g), digit_date(g, "./-"), named, month_name_first(g)}));
}

}  // namespace lexwright::grammargen
