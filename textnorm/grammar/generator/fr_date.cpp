// French dates: "1er mai", "2e mai", "15 mars 2024", "5/5/2020", "5-5-2020", and decades ("1990s").
// Dates with an English month name first ("march 3rd, 2024") as well.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar fr_date(const EuropeanGrammars& g) {
    // A day before a month name is the day whatever ordinal ending it has ("1er", "1ere", "2e",
    // "2eme"): the date reads the whole, where the ordinal would read the number alone.
    const auto ending = optional(unite({remove_any_case("er"), remove_any_case("ere"), remove_any_case("e"), remove_any_case("eme")}));
    const auto day = concat({string_map(day_pairs(g)), ending});
    const auto month = month_name(g);
    const auto year = four_digit_year(g);
    const auto named = concat({day, blanks(), month, optional(concat({blanks(), year}))});
    return compact(unite({decade(g), digit_date(g, "/-"), named, month_name_first(g)}));
}

}  // namespace lexwright::grammargen
