// German cardinals: "42", "1.000.000", "1 000 000", "-5". A year from 1100 to 1999 is read in
// hundreds after "im Jahr", "seit" and the like, before a "," and before a lower-case word. Digits
// with a leading zero are a code, read digit by digit ("01067").
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

#include "textnorm/tn/de/Cardinal.h"

namespace lexwright::grammargen {

Grammar de_cardinal(const EuropeanGrammars& g) {
    const auto year = de_year_hundreds();
    Grammar before;
    bool first = true;
    for (const auto words : tn::de::cardinal::YEAR_WORDS_BEFORE) {
        Grammar lead = insert("");
        for (std::size_t from = 0; from < words.size();) {
            const auto to = std::min(words.find(' ', from), words.size());
            if (from > 0) lead = concat({lead, blanks()});
            lead = concat({lead, insert(" "), de_lower_or_capital(words.substr(from, to - from))});
            from = to + 1;
        }
        const auto form = concat({lead, blanks(), year});
        before = first ? form : unite({before, form});
        first = false;
    }
    // Two or more digits starting with "0": a code, digit by digit.
    const auto code = concat({accept("0"), plus(byte_class(is_digit))});
    return compact(unite({without(european_cardinal(g, true), code), compose(code, g.spelled), before, concat({year, accept(",")}),
                          concat({year, blanks(), de_lower_case_word()})}));
}

}  // namespace lexwright::grammargen
