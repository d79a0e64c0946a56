// German dates: "03.05.2024", "3/5/24", "3-5-2024", "3. mai 2024", "3. Mai", and decades ("1990s",
// "1990er"). Dates with an English month name first ("march 3rd, 2024") as well. After "am", "vom",
// "bis zum" and the like the day is dative ("am dritten mai"). A digit date keeps a full stop after
// it. The years 1100 to 1999 are read in hundreds.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Ordinal.h"

namespace lexwright::grammargen {

namespace {

// The dates that have a day.
Grammar dates_with_day(const EuropeanGrammars& g, const Grammar& year) {
    const auto month = month_name(g);
    const auto fourDigits = de_year(g, concat({byte_class(is_digit), byte_class(is_digit), byte_class(is_digit), byte_class(is_digit)}));
    const auto named = concat({string_map(day_pairs(g)), remove("."), blanks(), month, optional(concat({blanks(), fourDigits}))});
    return unite({concat({digit_date(g, "./-", &year), optional(accept("."))}), named, month_name_first(g, &year)});
}

}  // namespace

Grammar de_year_hundreds() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::uint32_t y = 1100; y <= 1999; ++y) pairs.push_back({std::to_string(y), sp(tn::de::date::year_words(y))});
    return string_map(pairs);
}

Grammar de_year(const EuropeanGrammars& g, const Grammar& digits) {
    const auto hundreds = de_year_hundreds();
    return unite({hundreds, compose(without(digits, hundreds), g.number)});
}

Grammar de_lower_case_word() {
    const auto isLetterOrDigit = [](unsigned char b) { return b >= 0x80 || std::isalnum(b); };
    const auto lowerFirst = unite({byte_class([](unsigned char b) { return b >= 'a' && b <= 'z'; }),
                                   accept("\xC3\xA4"), accept("\xC3\xB6"), accept("\xC3\xBC")});
    Grammar excluded = accept("am");
    for (const auto p : tn::de::date::DATIVE_PREPOSITIONS) excluded = unite({excluded, accept(p)});
    for (const auto p : tn::de::cardinal::YEAR_WORDS_BEFORE) excluded = unite({excluded, accept(p)});
    return concat({insert(" "), without(concat({lowerFirst, star(byte_class(isLetterOrDigit))}), excluded)});
}

Grammar de_date(const EuropeanGrammars& g) {
    const auto digit = byte_class(is_digit);
    const auto year = de_year(g, plus(digit));
    EuropeanGrammars dative = g;
    for (auto& day : dative.words.days) {
        if (!day.empty() && day.back() == 'r') day.back() = 'n';
    }
    Grammar prepositions = accept(tn::de::date::DATIVE_PREPOSITIONS[0]);
    for (const auto p : tn::de::date::DATIVE_PREPOSITIONS) prepositions = unite({prepositions, de_lower_or_capital(p)});
    const auto afterPreposition = concat({insert(" "), prepositions, blanks(), dates_with_day(dative, year)});
    // "1990er", as German writes a decade.
    const auto tens = concat({byte_class(is_nonzero_digit), digit, digit, accept("0")});
    const auto germanDecade = concat({compose(tens, year), accept("er")});
    return compact(unite({decade(g, &year), germanDecade, dates_with_day(g, year), afterPreposition}));
}

}  // namespace lexwright::grammargen
