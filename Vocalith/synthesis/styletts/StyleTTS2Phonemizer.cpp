/*
 * Turns English text into phonemes token by token, then into integer ids through one of two symbol
 * tables. Text is trimmed, normalised and split; a token then goes through punctuation, letter
 * spelling, lexicon and the grapheme-to-phoneme model until one step answers, and falls back to
 * its own spelling. The StyleTTS2 table matches whole user-perceived characters, the Inflect table
 * single Unicode scalars, so the same string can encode differently. Table positions are the ids,
 * which ties the symbol strings and their order to the models.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {
namespace {

// The user-perceived characters of UTF-8 text, each as UTF-8.
std::vector<std::string> characters(std::string_view text) { return synthesis::graphemeStrings(text); }

// The callback returns false to stop after one scalar. Empty text and a malformed first sequence
// both give U+FFFD.
UChar32 firstScalar(const std::string& character) {
    UChar32 first = 0xFFFD;
    forEachScalar(character, [&](UChar32 c) {
        first = c < 0 ? 0xFFFD : c;
        return false;
    });
    return first;
}

// Split once and kept; initialisation of a function-local static is thread-safe, which the const
// methods rely on when several threads phonemize.
const std::vector<std::string>& punctuationCharacters() {
    static const std::vector<std::string> marks = characters(StyleTTS2TextCleaner::punctuation);
    return marks;
}

bool isPunctuationCharacter(const std::string& character) {
    const auto& marks = punctuationCharacters();
    return std::find(marks.begin(), marks.end(), character) != marks.end();
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator = "") {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

// Counts user-perceived characters, not bytes, so the cut cannot fall inside a UTF-8 sequence or
// separate a letter from its accent.
std::string firstCharacters(std::string_view text, std::size_t count) {
    auto all = characters(text);
    if (all.size() > count) all.resize(count);
    return joined(all);
}

}  // namespace

StyleTTS2Phonemizer::StyleTTS2Phonemizer(Lexicon wordToPhonemes, Lexicon caseSensitiveWordToPhonemes)
    : logger_("StyleTTS2Phonemizer"),
      wordToPhonemes_(std::make_shared<const Lexicon>(std::move(wordToPhonemes))),
      caseSensitiveWordToPhonemes_(std::make_shared<const Lexicon>(std::move(caseSensitiveWordToPhonemes))) {}

// "Hi, it's 5!" becomes "Hi", ",", "it's", "5", "!". White space only separates; a character that
// is neither white space nor part of a word becomes a token of its own. Each character is classed
// by its first scalar, so a letter with combining marks stays whole. No token is ever empty.
std::vector<std::string> StyleTTS2Phonemizer::splitIntoWordTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string word;
    auto emitWord = [&] {
        if (!word.empty()) tokens.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is cleared before the next word is
        // collected.
        word.clear();
    };
    for (const std::string& character : characters(text)) {
        const UChar32 c = firstScalar(character);
        if (u_isUWhiteSpace(c)) {
            emitWord();
        } else if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
                   c == '\'' || c == '-') {
            word += character;
        } else {
            emitWord();
            tokens.push_back(character);
        }
    }
    emitWord();
    return tokens;
}

// Writes five one-letter diphthong codes out as two IPA symbols: "dA" becomes "deɪ". The
// comparison is with the whole character, so a capital carrying a combining mark is left as it is.
std::string StyleTTS2Phonemizer::expandDiphthongs(std::string_view phonemes) {
    // Nothing to expand in well-formed text without the five capitals: clusters joined again
    // give the text back unchanged.
    if (phonemes.find_first_of("AOIYW") == std::string_view::npos && allScalars(phonemes, [](UChar32) { return true; }))
        return std::string(phonemes);
    std::string out;
    // Each expansion adds two bytes, or three for "Y", so the spare 8 covers a few diphthongs
    // without reallocating; longer results still grow as needed.
    out.reserve(phonemes.size() + 8);
    for (const std::string& character : characters(phonemes)) {
        if (character == "A") out += "e\u026A";
        else if (character == "O") out += "o\u028A";
        else if (character == "I") out += "a\u026A";
        else if (character == "Y") out += "\u0254\u026A";
        else if (character == "W") out += "a\u028A";
        else out += character;
    }
    return out;
}

// Goes from most to least specific: the word as written, its normalised form in the case-sensitive
// lexicon, then that form in the general one. A found entry may be empty, which the caller has to
// treat as a miss.
std::optional<std::vector<std::string>> StyleTTS2Phonemizer::lookupLexicon(const std::string& word) const {
    const Lexicon& exact = *caseSensitiveWordToPhonemes_;
    if (auto it = exact.find(word); it != exact.end()) return it->second;
    const std::string normalized = KokoroAneEnglishPhonemizer::normalizeWordCharacters(word);
    if (normalized.empty()) return std::nullopt;
    if (auto it = exact.find(normalized); it != exact.end()) return it->second;
    if (auto it = wordToPhonemes_->find(normalized); it != wordToPhonemes_->end()) return it->second;
    return std::nullopt;
}

// All or nothing: one letter without a usable entry gives nullopt, so a half-spelled word never
// reaches the output. Letters are joined by spaces and so read like separate words.
std::optional<std::string> StyleTTS2Phonemizer::spellLetters(std::string_view word) const {
    const Lexicon& exact = *caseSensitiveWordToPhonemes_;
    if (exact.empty()) return std::nullopt;
    std::vector<std::string> spelled;
    for (const std::string& letter : characters(word)) {
        const auto it = exact.find(letter);
        if (it == exact.end() || it->second.empty()) return std::nullopt;
        spelled.push_back(expandDiphthongs(joined(it->second)));
    }
    if (spelled.empty()) return std::nullopt;
    return joined(spelled, " ");
}

// The order of the steps inside the loop is the order of preference; each success adds one piece
// and moves to the next token.
std::string StyleTTS2Phonemizer::phonemize(std::string_view text) const {
    const std::string trimmed = synthesis::toUtf8(synthesis::trimWhiteSpace(synthesis::fromUtf8(text)));
    if (trimmed.empty()) return {};
    const std::vector<std::string> tokens = splitIntoWordTokens(EnglishTextNormalizer::normalize(trimmed));

    std::vector<std::string> pieces;
    pieces.reserve(tokens.size());
    std::size_t lexiconHits = 0, g2pHits = 0;
    bool anyResolved = false;
    for (const std::string& token : tokens) {
        bool allPunctuation = true;
        for (const std::string& character : characters(token)) {
            if (!isPunctuationCharacter(character)) {
                allPunctuation = false;
                break;
            }
        }
        // Marks pass through unchanged because they have ids of their own. They count as resolved,
        // so "?!" alone gives "? !" and does not throw.
        if (allPunctuation) {
            pieces.push_back(token);
            anyResolved = true;
            continue;
        }
        // Comes before the lexicon so that letter names win over a word entry for the same token.
        // If a letter has no entry, the token carries on through the steps below.
        if (EnglishTextNormalizer::specialAcronymSet().contains(token)) {
            if (auto spelled = spellLetters(token)) {
                pieces.push_back(std::move(*spelled));
                ++lexiconHits;
                anyResolved = true;
                continue;
            }
            logger_.notice("Letter-name override '" + token +
                           "' unspellable (missing per-letter lexicon entries); falling back to the bundled "
                           "pronunciation");
        }
        if (auto entry = lookupLexicon(token); entry && !entry->empty()) {
            pieces.push_back(expandDiphthongs(joined(*entry)));
            ++lexiconHits;
            anyResolved = true;
            continue;
        }
        const auto letters = characters(token);
        // Reached only after the lexicon missed, so an acronym with an entry there keeps that
        // pronunciation. The one-byte test limits this to ASCII capitals: two to five of them
        // qualify, "É" does not.
        const bool acronym = letters.size() >= 2 && letters.size() <= 5 &&
                             std::all_of(letters.begin(), letters.end(), [](const std::string& c) {
                                 return c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z';
                             });
        if (acronym) {
            if (auto spelled = spellLetters(token)) {
                pieces.push_back(std::move(*spelled));
                ++lexiconHits;
                anyResolved = true;
                continue;
            }
        }
        try {
            const auto predicted = G2PModel::shared().phonemize(token);
            if (predicted && !predicted->empty()) {
                pieces.push_back(expandDiphthongs(joined(*predicted)));
                ++g2pHits;
                anyResolved = true;
            } else {
                logger_.notice("G2P returned nil for '" + token + "'; passing graphemes");
                // The raw token keeps its place in the sentence but does not count as resolved.
                // Any of its characters without an id are dropped later, when the string is
                // encoded.
                pieces.push_back(token);
            }
        } catch (const std::exception&) {
            // A failure is confined to its token, so one bad word does not lose the rest of the
            // text.
            const auto error = platform::errorFromException(std::current_exception());
            logger_.warning("G2P failed for '" + token + "': " + error->description() + "; passing graphemes");
            pieces.push_back(token);
        }
    }
    if (!wordToPhonemes_->empty()) {
        logger_.debug("Phonemized " + std::to_string(tokens.size()) + " tokens \u2014 lexicon hits: " +
                      std::to_string(lexiconHits) + ", G2P fallback: " + std::to_string(g2pHits));
    }
    // Thrown when every token fell back to its graphemes, and also when normalising left no tokens
    // at all.
    if (!anyResolved) {
        throw StyleTTS2Error::phonemizationFailed("no words resolved by lexicon or G2P (input='" +
                                                  firstCharacters(text, 40) + "')");
    }
    // Marks are set off by spaces too: "Hi!" ends in " !", and that space gets an id of its own.
    return joined(pieces, " ");
}

std::vector<std::int32_t> StyleTTS2Phonemizer::encode(std::string_view text) const {
    return StyleTTS2TextCleaner::encode(phonemize(text), true);
}

// The pad is 0, the 16 punctuation characters take 1 to 16, "A" starts at 17, "a" at 43 and the
// IPA letters at 69. Inserting or reordering a symbol shifts all later ids away from what the
// model expects.
const std::vector<std::string>& StyleTTS2TextCleaner::symbols() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> list{std::string(padSymbol)};
        for (std::string_view part : {punctuation, letters, ipaLetters}) {
            for (std::string& c : characters(part)) list.push_back(std::move(c));
        }
        return list;
    }();
    return table;
}

const std::unordered_map<std::string, std::int32_t>& StyleTTS2TextCleaner::dictionary() {
    static const std::unordered_map<std::string, std::int32_t> map = [] {
        std::unordered_map<std::string, std::int32_t> ids;
        const auto& list = symbols();
        for (std::size_t i = 0; i < list.size(); ++i) ids[list[i]] = static_cast<std::int32_t>(i);
        return ids;
    }();
    return map;
}

std::size_t StyleTTS2TextCleaner::vocabularySize() { return symbols().size(); }

// With the pad, "a b" gives [0, 43, 16, 44].
std::vector<std::int32_t> StyleTTS2TextCleaner::encode(std::string_view phonemes, bool prependPad) {
    const auto& ids = dictionary();
    std::vector<std::int32_t> out;
    if (prependPad) out.push_back(0);
    for (const std::string& character : characters(phonemes)) {
        if (const auto it = ids.find(character); it != ids.end()) out.push_back(it->second);
    }
    return out;
}

const std::vector<char32_t>& inflectSymbols() {
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> list{U'_'};
        for (std::string_view part :
             {StyleTTS2TextCleaner::punctuation, StyleTTS2TextCleaner::letters, StyleTTS2TextCleaner::ipaLetters}) {
            for (char32_t c : decodeScalars(part)) list.push_back(c);
        }
        return list;
    }();
    return table;
}

// Near the end of the IPA string an apostrophe, U+0329 and another apostrophe follow one another.
// By scalars these are three entries and the apostrophe takes the later position; by characters
// the first two form one entry. Symbols after them therefore have an id one higher here than in
// the StyleTTS2 table.
const std::unordered_map<char32_t, std::int32_t>& inflectSymbolIndex() {
    static const std::unordered_map<char32_t, std::int32_t> map = [] {
        std::unordered_map<char32_t, std::int32_t> ids;
        const auto& list = inflectSymbols();
        for (std::size_t i = 0; i < list.size(); ++i) ids[list[i]] = static_cast<std::int32_t>(i);  // last wins
        return ids;
    }();
    return map;
}

std::vector<std::int32_t> encodeInflectSymbols(std::string_view phonemes) {
    const auto& ids = inflectSymbolIndex();
    std::vector<std::int32_t> out;
    forEachScalar(phonemes, [&](UChar32 c) {
        // A negative value marks a malformed sequence; it is skipped, and returning true keeps the
        // scan going to the end.
        if (c >= 0) {
            if (const auto it = ids.find(static_cast<char32_t>(c)); it != ids.end()) out.push_back(it->second);
        }
        return true;
    });
    return out;
}

// Ids land on odd positions and blanks on even ones: [5, 9] becomes [0, 5, 0, 9, 0], and an empty
// list becomes [0].
std::vector<std::int32_t> intersperseBlanks(const std::vector<std::int32_t>& ids) {
    std::vector<std::int32_t> out(2 * ids.size() + 1, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) out[2 * i + 1] = ids[i];
    return out;
}

}  // namespace vocalith
