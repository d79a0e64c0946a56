#pragma once
// The English test lexicon "us_lexicon_cache.json" that make_us_lexicon_cache.py writes into the
// build folder from the CMU dictionary.

#include <string>
#include <unordered_set>

namespace vocalith::test {

// Every token the converter writes (its ARPAbet table's symbols and the two stress marks), as the
// allowed token set that keeps every entry whole.
inline const std::unordered_set<std::string>& usLexiconSymbols() {
    static const std::unordered_set<std::string> symbols{
        "a", "b", "d", "e", "f", "h", "i", "j", "k", "l", "m", "n", "o", "p", "s", "t", "u", "v", "w", "z",
        "æ", "ð", "ŋ", "ɑ", "ɔ", "ə", "ɛ", "ɜ", "ɡ", "ɪ", "ɹ", "ʃ", "ʊ", "ʌ", "ʒ", "ʤ", "ʧ", "θ", "ˈ", "ˌ"};
    return symbols;
}

}  // namespace vocalith::test
