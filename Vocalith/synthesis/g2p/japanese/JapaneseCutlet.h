#pragma once
// The last stage of the Japanese front end: the tokenizer's words to the phoneme string. Readings
// are converted mora by mora (contracted sounds, long vowels, the moraic nasal and the geminate
// stop by their neighbours), word runs listed in the word list are merged into one word, and
// spaces and punctuation are laid out. Pure functions over constant tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"

namespace vocalith::JapaneseCutlet {

// Category ids of the dictionary's character definition that the conversion reads.
inline constexpr std::int64_t kSymbolType = 3;
inline constexpr std::int64_t kKanaType = 6;  // read from `hira`
inline constexpr std::int64_t kKatakanaType = 7;

struct Word {
    std::string surface;
    std::string hira;
    std::int64_t charType = 0;
    bool operator==(const Word&) const = default;
};

// The word list's entries, kept in NFC so that membership is canonical equivalence.
class WordSet {
public:
    WordSet() = default;
    void insert(std::string_view word);
    bool contains(std::string_view text) const;
    std::size_t size() const { return words_.size(); }

private:
    std::unordered_set<std::string> words_;
};

// The phoneme string of the words, in text order; possibly empty. Never fails.
std::string phonemes(const std::vector<JapaneseTokenizer::Word>& words, const WordSet& dictionaryWords);

// The steps, each usable on its own.
std::string katakanaToHiragana(std::string_view text);
std::string wordToPhonemes(const Word& word);
std::string kanaToPhoneme(const std::optional<std::string>& previous, const std::string& current,
                          const std::optional<std::string>& next);
std::optional<std::string> voicedKana(std::string_view kana);
std::string tidyGlottalStopSpacing(std::string_view text);
// The kana table's entry (compared under canonical equivalence), if any.
std::optional<std::string> kanaTableEntry(std::string_view key);

}  // namespace vocalith::JapaneseCutlet
