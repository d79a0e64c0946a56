// Spanish ordinals: digits and a gender ending ("1o", "1a", "2.o", "3.a", "1er", "4os", "5as", "1.º", "2ª"): one
// to twenty by the ordinal table, higher values as cardinals. A roman numeral after a century's word
// is its cardinal ("siglo XXI"), after a monarch's name the ordinal up to ten ("Felipe VI").
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/es/Ordinal.h"

namespace lexwright::grammargen {

Grammar es_ordinal(const EuropeanGrammars& g) {
    const auto digit = byte_class(is_digit);
    const auto feminine = removed_endings({".a", ".as", "as", "a", ".\u00AA", "\u00AA"});
    const auto masculine = removed_endings({".o", ".os", ".er", "er", "os", "o", ".\u00BA", "\u00BA"});
    std::vector<std::pair<std::string, std::string>> masc, fem;
    for (std::size_t v = 1; v <= g.words.smallOrdinals.size(); ++v) {
        masc.push_back({std::to_string(v), sp(g.words.smallOrdinals[v - 1].first)});
        fem.push_back({std::to_string(v), sp(g.words.smallOrdinals[v - 1].second)});
    }
    const auto zeros = remove(star(accept("0")));
    const auto larger = unite({concat({byte_class([](unsigned char b) { return b >= '3' && b <= '9'; }), digit}),
                               concat({accept("2"), byte_class([](unsigned char b) { return b >= '1' && b <= '9'; })}),
                               concat({byte_class(is_nonzero_digit), digit, plus(digit)})});
    // "siglo XXI", "Felipe VI", "Isabel II".
    std::vector<std::pair<std::string, std::string>> cardinals;
    for (std::uint32_t v = 1; v <= tn::kLargestRegnal; ++v) cardinals.push_back({tn::regnal_numeral(v), sp(tn::es::number_to_words(v))});
    Grammar centuryWords = accept(tn::es::ordinal::CENTURY_WORDS[0]);
    for (const auto w : tn::es::ordinal::CENTURY_WORDS) centuryWords = unite({centuryWords, accept(w)});
    const auto century = concat({insert(" "), centuryWords, blanks(), string_map(cardinals)});
    const std::vector<tn::RegnalName> names(tn::es::ordinal::REGNAL_NAMES.begin(), tn::es::ordinal::REGNAL_NAMES.end());
    const auto regnal = regnal_numeral_after_name(names, 1, tn::es::ordinal::regnal_words);
    return compact(unite({concat({zeros, string_map(masc), masculine}), concat({zeros, string_map(fem), feminine}),
                          concat({compose(concat({star(accept("0")), larger}), g.number), unite({masculine, feminine})}),
                          century, regnal, initial_after_name(names)}));
}

}  // namespace lexwright::grammargen
