// German ordinals: "N." (up to nine digits besides leading zeros) is an ordinal after a determiner
// ("der 3.", "zum 2000.", with a month or a lower-case word after it: "der 3. Mai"), and before a lower-case word ("3.
// tag"). Alone it ends a sentence: the cardinal, and the stop stays ("Ich bin 25.", "-5."), a year
// (1100 to 1999) in hundreds. A roman numeral after a monarch's name is the ordinal ("Heinrich VIII.", a queen's
// "Elisabeth II." with "die").
#include <string>
#include <vector>

#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"

namespace lexwright::grammargen {

Grammar de_lower_or_capital(std::string_view word) {
    std::string capital(word);
    capital[0] = static_cast<char>(capital[0] - ('a' - 'A'));
    return unite({accept(word), accept(capital)});
}

Grammar de_ordinal(const EuropeanGrammars& g) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    // Significant digits: a first one and up to eight more.
    Grammar significant = nz;
    for (int i = 0; i < 8; ++i) significant = concat({significant, optional(digit)});
    const auto zeros = star(accept("0"));
    const auto words = grouped_number(last_groups(g.words.ordinal, 3));
    const auto ordinal = concat({unite({concat({remove(plus(accept("0"))), compose(significant, words)}), compose(significant, words)}),
                                 remove(".")});
    const auto value = concat({zeros, significant});
    const auto alone = unite({concat({minus_sign(g.words.minus, false), compose(value, g.number), accept(".")}),
                              concat({compose(without(value, de_year_hundreds()), g.number), accept(".")}),
                              concat({de_year_hundreds(), accept(".")})});

    Grammar determiners;
    for (const auto& d : tn::de::ordinal::DETERMINERS) {
        const auto word = concat({insert(" "), de_lower_or_capital(d.word), blanks(), ordinal, d.dative ? insert("n") : accept("")});
        determiners = &d == &tn::de::ordinal::DETERMINERS[0] ? word : unite({determiners, word});
    }
    const auto lowerWord = de_lower_case_word();
    const auto afterDeterminer = concat({determiners, optional(concat({blanks(), unite({month_name(g), lowerWord})}))});
    Grammar monthAbbreviation = accept(tn::de::ordinal::MONTH_ABBREVIATIONS[0]);
    for (const auto m : tn::de::ordinal::MONTH_ABBREVIATIONS) monthAbbreviation = unite({monthAbbreviation, accept(m)});
    const auto beforeLowerWord = concat({ordinal, blanks(), unite({lowerWord, concat({insert(" "), monthAbbreviation})})});
    // "Heinrich VIII.", "Ludwig XIV", "Elisabeth II.": a regnal ordinal, after "der" or a queen's "die".
    std::vector<tn::RegnalName> names;
    for (const auto name : tn::de::ordinal::REGNAL_NAMES) names.push_back({name, tn::de::ordinal::regnal_article(name) == "die"});
    const auto regnalWords = [](std::uint32_t v, bool queen) { return std::string(queen ? "die " : "der ") + tn::de::ordinal_words(v); };
    const auto regnal = concat({regnal_numeral_after_name(names, 2, regnalWords), optional(remove("."))});
    return compact(unite({alone, afterDeterminer, beforeLowerWord, regnal}));
}

}  // namespace lexwright::grammargen
