// Spanish ordinals: digits and a gender ending ("1o", "1a", "2.o", "3.a", "1er", "4os", "5as", "1.º", "2ª"): one
// to twenty by the ordinal table, higher values as cardinals.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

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
    return compact(unite({concat({zeros, string_map(masc), masculine}), concat({zeros, string_map(fem), feminine}),
                          concat({compose(concat({star(accept("0")), larger}), g.number), unite({masculine, feminine})})}));
}

}  // namespace lexwright::grammargen
