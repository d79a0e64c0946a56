// French ordinals: digits and an ending ("1er", "1ere", "1re", "2nd", "2nde", "3e", "3eme",
// "21ieme"): the cardinal with its last word made ordinal ("vingt et unieme", "quatre-vingtieme").
// A roman numeral after a monarch's name is the cardinal ("Louis XIV"), the first "premier".
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include "textnorm/tn/fr/Ordinal.h"

#include <set>

namespace lexwright::grammargen {

namespace {

// The words of the cardinal's pieces, split at blanks and hyphens.
std::set<std::string> vocabulary(const GroupedNumberWords& w) {
    std::set<std::string> out;
    for (const auto* table : {&w.lead, &w.follow, &w.gap}) {
        for (const auto& pieces : *table) {
            for (const auto& p : pieces) {
                std::string word;
                // The added blank closes the last word, which would otherwise never reach the set.
                for (char c : p + " ") {
                    if (c == ' ' || c == '-') {
                        // A leading or doubled separator leaves an empty word, which must not
                        // become an entry.
                        if (!word.empty()) out.insert(word);
                        word.clear();
                    } else {
                        word += c;
                    }
                }
            }
        }
    }
    return out;
}

}  // namespace

// Reads the cardinal's words, then rewrites the last one; 1 and "2nd" bypass that and take table
// words, so smallOrdinals needs at least two entries.
Grammar fr_ordinal(const EuropeanGrammars& g) {
    const auto& w = g.words;
    const auto digit = byte_class(is_digit);
    const auto feminine = removed_endings({"ere", "re", "nde"});
    const auto masculine = removed_endings({"ieme", "eme", "er", "nd", "e"});
    std::vector<std::pair<std::string, std::string>> same;
    for (const auto& word : vocabulary(w.cardinal)) same.push_back({word, word});
    const auto separator = unite({accept(" "), accept("-")});
    // Copies each known word with its separator and maps only the final one: " vingt et un" keeps
    // "vingt et" and changes "un". The cardinal must begin with a blank or hyphen, and a final
    // word absent from ordinalLastWords gives no reading.
    const auto lastWord = concat({star(concat({separator, string_map(same)})), separator, string_map(w.ordinalLastWords)});
    const auto ordinal = compose(g.numberWords, compact(lastWord));

    const auto zeros = star(accept("0"));
    const auto one = remove(concat({zeros, accept("1")}));
    const auto twoDigits = remove(concat({zeros, accept("2")}));
    // Takes 3 to 9, or two and more digits once leading zeros are passed: 1 and 2 have paths of
    // their own, and "0e" has none.
    const auto fromThree = unite({concat({zeros, byte_class([](unsigned char b) { return b >= '3' && b <= '9'; })}),
                                  concat({zeros, byte_class(is_nonzero_digit), plus(digit)})});
    const std::vector<tn::RegnalName> names(tn::fr::ordinal::REGNAL_NAMES.begin(), tn::fr::ordinal::REGNAL_NAMES.end());
    const auto regnal = regnal_numeral_after_name(names, 1, tn::fr::ordinal::regnal_words, {{"Ier", false}, {"Ire", true}});
    const auto& first = w.smallOrdinals[0];
    const auto& second = w.smallOrdinals[1];
    // "2nd" and "2nde" take the second table entry, while "2e" goes through the cardinal; the last
    // ending list for 2 omits "nd" and "nde" so that these keep a single reading.
    return compact(unite({
        concat({one, masculine, insert(sp(first.first))}),
        concat({one, feminine, insert(sp(first.second))}),
        concat({twoDigits, remove("nd"), insert(sp(second.first))}),
        concat({twoDigits, remove("nde"), insert(sp(second.second))}),
        concat({compose(concat({zeros, accept("2")}), ordinal), removed_endings({"ere", "re", "ieme", "eme", "er", "e"})}),
        concat({compose(fromThree, ordinal), unite({masculine, feminine})}),
        regnal,
        initial_after_name(names),
    }));
}

}  // namespace lexwright::grammargen
