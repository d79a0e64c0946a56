#pragma once
// Spanish text to Kokoro phonemes by rule: words are spelled into segments letter by letter,
// split into syllables, stressed, and their sounds adjusted inside and across words. The Spanish
// lexicon cache supplies the exceptions. Pure functions over constant tables: any thread may call
// them at any time.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vocalith {

struct KokoroAneLexicon;

namespace SpanishG2P {

// One token of the input: a run of letters, or one other character.
struct Token {
    std::string text;
    bool isWord = false;
    bool operator==(const Token&) const = default;
};

enum class ItemKind { word, acronym, punctuation };
enum class Stress { primary, secondary, none };

// A token after classification; word text is lower-cased.
struct Item {
    ItemKind kind = ItemKind::word;
    std::string text;
    Stress stress = Stress::primary;
    bool operator==(const Item&) const = default;
};

enum class SegmentKind { consonant, vowel, glide };

// One sound of a word; `accented` when its letter carried an acute accent.
struct Segment {
    std::string phone;
    SegmentKind kind = SegmentKind::consonant;
    bool accented = false;
    bool operator==(const Segment&) const = default;
};

// One syllable, as positions in the word's segment list.
struct Syllable {
    std::vector<int> onset, nucleus, coda;
    bool operator==(const Syllable&) const = default;
};

// One piece of a sentence before rendering: a word's phonemes or a mark.
struct Piece {
    std::string text;
    bool isWord = false;
};

// The phoneme string of `text`: words separated by single spaces, marks beside their words. Only
// the lexicon's `lower` and `caseSensitive` maps are read. Never fails; text without words or
// marks gives "".
std::string phonemize(std::string_view text, const KokoroAneLexicon& lexicon);

// The steps of phonemize, each usable on its own.
std::vector<Token> tokenize(std::string_view text);
bool isAcronym(std::string_view word);
std::string spellAcronym(std::string_view word);
std::string wordToPhonemes(std::string_view word, Stress stress);
std::string cleanLetters(std::string_view word);
std::vector<Segment> letterToSegments(std::string_view letters);
// Rewrites segment kinds (glides read as full vowels) and returns the syllables; none when the
// word has no vowel.
std::vector<Syllable> syllabify(std::vector<Segment>& segments);
int stressedSyllableIndex(std::string_view word, const std::vector<Segment>& segments,
                          const std::vector<Syllable>& syllables);
// (the glides before the stressed vowel, the rest of the nucleus)
std::pair<std::string, std::string> renderNucleus(const Syllable& syllable, const std::vector<Segment>& segments);
// `previous`: the last sound of the phrase, if any. Phonemes from the lexicon change at most in
// their first sound.
std::string applyAllophones(std::string_view phonemes, std::optional<char32_t> previous, bool fromLexicon);
std::string renderOutput(const std::vector<Piece>& pieces);

}  // namespace SpanishG2P
}  // namespace vocalith
