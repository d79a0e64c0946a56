#pragma once
// The French front end's rules: phoneme classes, stress and the adaptation of raw pronunciations
// (FrenchPhonemes.cpp), the reading of one word and the liaison consonant (FrenchWords.cpp), and
// the sentence pipeline from text to phoneme string (FrenchSentences.cpp). Pure functions over
// constant tables built once; safe from any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

namespace vocalith::FrenchPhonology {

enum class Stress { primary, secondary, unstressed };

// What a word lookup finds: a finished lexicon pronunciation, or a raw one (the fixed table, the
// fallback) that still goes through adaptPhonemes.
struct Entry {
    enum class Kind { lexicon, unadapted };
    Kind kind = Kind::lexicon;
    std::string phonemes;
    bool hAspire = false;

    static Entry lexicon(std::string phonemes, bool hAspire) { return {Kind::lexicon, std::move(phonemes), hAspire}; }
    static Entry unadapted(std::string phonemes) { return {Kind::unadapted, std::move(phonemes), false}; }
    bool operator==(const Entry&) const = default;
};

using Lookup = std::function<std::optional<Entry>(const std::string& word)>;
using IsKnown = std::function<bool(const std::string& word)>;

struct Token {
    std::string text;
    bool isWord = false;
    bool spaceBefore = false;
    bool operator==(const Token&) const = default;
};

struct Piece {
    bool isWord = false;
    std::string text;
    bool spaceBefore = false;
};

struct WordReading {
    std::string phonemes;
    bool hAspire = false;
    bool operator==(const WordReading&) const = default;
};

// Phonemes and classes.
std::string stripStress(std::string_view phonemes);
// The stressable vowel among the scalars: the last vowel, or the one before a final schwa; -1
// without a vowel.
int stressIndex(const std::u32string& scalars);
std::string applyStress(std::string_view phonemes, Stress stress);
bool startsWithVowelSound(std::string_view phonemes);
// The texts matched by group 1 of every match of `pattern`; none when the pattern does not compile.
std::vector<std::string> captureGroups(std::string_view text, std::string_view pattern);
// Brings a raw pronunciation to the lexicon's conventions; `spelling` is the lower-case word, or
// empty for the sound of an elided word.
std::string adaptPhonemes(std::string_view phonemes, std::string_view spelling);

// Words.
std::optional<Entry> lexiconEntry(const std::string& word, const KokoroAneLexicon& lexicon);
bool isKnownWord(const std::string& word, const KokoroAneLexicon& lexicon);
WordReading phonemizeWord(const std::string& word, Stress stress, const Lookup& lookup);
bool isAcronym(std::string_view token);
std::string spellLetters(std::string_view word);
std::string applyLiaison(std::string_view word, std::string_view phonemes);

// Sentences.
std::vector<Token> tokenize(std::string_view text);
std::string joinPieces(const std::vector<Piece>& pieces);
std::string phonemize(std::string_view text, const IsKnown& isKnown, const Lookup& lookup);

}  // namespace vocalith::FrenchPhonology
