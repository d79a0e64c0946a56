#pragma once
// The English front end StyleTTS2 and Inflect share: text to one phoneme string (lexicon, letter
// spelling, the shared grapheme-to-phoneme model as fallback), and the two symbol tables that turn
// phoneme strings into model ids. A phonemizer is an immutable value: copies share the lexicons
// and may be used from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class StyleTTS2Phonemizer {
public:
    // Pronunciation pieces by word; a pronunciation is its pieces joined with no separator.
    using Lexicon = std::unordered_map<std::string, std::vector<std::string>>;

    StyleTTS2Phonemizer(Lexicon wordToPhonemes, Lexicon caseSensitiveWordToPhonemes);

    // The words' and marks' pieces joined by single spaces; "" for blank text. Throws
    // StyleTTS2Error::phonemizationFailed when no token resolves.
    std::string phonemize(std::string_view text) const;
    // phonemize, then the StyleTTS2 ids with the pad first.
    std::vector<std::int32_t> encode(std::string_view text) const;

    const Lexicon& wordToPhonemes() const { return *wordToPhonemes_; }
    const Lexicon& caseSensitiveWordToPhonemes() const { return *caseSensitiveWordToPhonemes_; }

    // The steps of phonemize, open for tests and the fuzz target.
    static std::vector<std::string> splitIntoWordTokens(std::string_view text);
    static std::string expandDiphthongs(std::string_view phonemes);

private:
    std::optional<std::vector<std::string>> lookupLexicon(const std::string& word) const;
    std::optional<std::string> spellLetters(std::string_view word) const;

    AppLogger logger_;
    std::shared_ptr<const Lexicon> wordToPhonemes_;
    std::shared_ptr<const Lexicon> caseSensitiveWordToPhonemes_;
};

// StyleTTS2's symbol table, by user-perceived characters.
namespace StyleTTS2TextCleaner {

inline constexpr std::string_view padSymbol = "$";
// ; : , . ! ? ¡ ¿ — … " « » “ ” and space
inline constexpr std::string_view punctuation =
    ";:,.!?\u00A1\u00BF\u2014\u2026\"\u00AB\u00BB\u201C\u201D ";
inline constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view ipaLetters =
    "ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰʱʲʷˠˤ˞↓↑→↗↘"
    "'\u0329'ᵻ";

// The pad, then every character of the punctuation, letters and IPA letters (built once).
const std::vector<std::string>& symbols();
const std::unordered_map<std::string, std::int32_t>& dictionary();
std::size_t vocabularySize();

// The ids of the phoneme string's characters, the pad (0) first when asked; characters outside
// the table are skipped.
std::vector<std::int32_t> encode(std::string_view phonemes, bool prependPad);

}  // namespace StyleTTS2TextCleaner

// Inflect's symbol table: the same strings by Unicode scalars, with "_" as the blank.
const std::vector<char32_t>& inflectSymbols();
const std::unordered_map<char32_t, std::int32_t>& inflectSymbolIndex();
std::vector<std::int32_t> encodeInflectSymbols(std::string_view phonemes);
// [0, id1, 0, id2, 0, …, idN, 0]
std::vector<std::int32_t> intersperseBlanks(const std::vector<std::int32_t>& ids);

}  // namespace vocalith
