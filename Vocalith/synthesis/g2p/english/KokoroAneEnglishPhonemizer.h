#pragma once
// Kokoro's English front end: a piece of normalised English text to the phoneme string the model
// reads. Compatibility forms are folded first (NFKC). Word lexicons, then letter spelling, compounds,
// possessives and digit runs read as numbers, and only for words nothing covers the shared neural
// grapheme-to-phoneme model. An immutable value: copies share the lexicons and may be used from any
// thread.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vocalith {

class KokoroAneEnglishPhonemizer {
public:
    // Pronunciation pieces by word; a pronunciation is its pieces joined with no separator.
    using Lexicon = std::unordered_map<std::string, std::vector<std::string>>;
    // Finished phoneme strings by word.
    using CustomLexicon = std::unordered_map<std::string, std::string>;
    // Characters (grapheme clusters) as UTF-8.
    using CharacterSet = std::unordered_set<std::string>;

    static const std::vector<std::string>& apostropheVariants();
    static const std::vector<std::string>& leadingApostropheWords();
    static const std::vector<std::string>& voicelessFinals();
    static const std::vector<std::string>& sibilantFinals();

    KokoroAneEnglishPhonemizer(Lexicon wordToPhonemes, Lexicon caseSensitiveWordToPhonemes,
                               CustomLexicon customLexicon, CharacterSet allowedPunctuation);

    const Lexicon& wordToPhonemes() const { return fields_->wordToPhonemes; }
    const Lexicon& caseSensitiveWordToPhonemes() const { return fields_->caseSensitiveWordToPhonemes; }
    const CustomLexicon& customLexicon() const { return fields_->customLexicon; }
    const CharacterSet& allowedPunctuation() const { return fields_->allowedPunctuation; }

    // The words' pronunciations separated by single spaces, allowed punctuation glued to the word
    // before it. Throws KokoroAneError::inputProcessingFailed for blank text or text that gives
    // nothing, the neural model's error when it fails on a word, and CancellationError when `stop`
    // is requested between words.
    std::string phonemize(std::string_view text, std::stop_token stop = {}) const;

    // The word lower-cased, keeping only letters and marks (categories L and M), decimal digits and
    // the apostrophe "'". Malformed UTF-8 is read as U+FFFD, which is none of these.
    static std::string normalizeWordCharacters(std::string_view word);

    // The text's words and single-character tokens, apostrophe variants already rewritten.
    static std::vector<std::string> tokenizeEnglish(std::string_view text);

    // One word's pronunciation; none when nothing covers it.
    std::optional<std::string> phonemizeWord(std::string_view word, bool allowNeuralFallback) const;

private:
    struct Fields {
        Lexicon wordToPhonemes;
        Lexicon caseSensitiveWordToPhonemes;
        CustomLexicon customLexicon;
        CharacterSet allowedPunctuation;
    };

    std::optional<std::string> coveredWithoutPossessive(const std::string& word, bool allowNeuralFallback) const;
    std::optional<std::string> lookupLexicon(const std::string& word) const;
    std::optional<std::string> spellLetterNames(const std::string& word) const;
    std::optional<std::string> phonemizeHyphenatedPossessive(const std::string& word) const;
    std::optional<std::string> phonemizeHyphenated(const std::string& word, bool allowNeuralFallback) const;
    std::optional<std::string> phonemizeDigitRuns(const std::string& word, bool allowNeuralFallback) const;
    const std::string* customEntry(const std::string& word) const;

    std::shared_ptr<const Fields> fields_;
};

}  // namespace vocalith
