// German dates: "03.05.2024", "3/5/24", "3-5-2024", "3. mai 2024", "3. Mai", and decades ("1990s").
// Dates with an English month name first ("march 3rd, 2024") as well. After "am", "vom", "bis zum"
// and the like the day is dative ("am dritten mai"). A digit date keeps a full stop after it.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include "textnorm/tn/de/Date.h"

namespace lexwright::grammargen {

namespace {

// The dates that have a day.
Grammar dates_with_day(const EuropeanGrammars& g) {
    const auto month = month_name(g);
    const auto year = four_digit_year(g);
    const auto named = concat({string_map(day_pairs(g)), remove("."), blanks(), month, optional(concat({blanks(), year}))});
    return unite({concat({digit_date(g, "./-"), optional(accept("."))}), named, month_name_first(g)});
}

}  // namespace

Grammar de_date(const EuropeanGrammars& g) {
    EuropeanGrammars dative = g;
    for (auto& day : dative.words.days) {
        if (!day.empty() && day.back() == 'r') day.back() = 'n';
    }
    Grammar prepositions = accept(tn::de::date::DATIVE_PREPOSITIONS[0]);
    for (const auto p : tn::de::date::DATIVE_PREPOSITIONS) {
        std::string capital(p);
        capital[0] = static_cast<char>(capital[0] - ('a' - 'A'));
        prepositions = unite({prepositions, accept(p), accept(capital)});
    }
    const auto afterPreposition = concat({insert(" "), prepositions, blanks(), dates_with_day(dative)});
    return compact(unite({decade(g), dates_with_day(g), afterPreposition}));
}

}  // namespace lexwright::grammargen
