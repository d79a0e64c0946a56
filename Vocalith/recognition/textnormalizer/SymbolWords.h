#pragma once
// Symbol-word protection: words that name punctuation or symbols ("period", "dash", ...) but are used
// as ordinary words are hidden behind placeholder characters while the spoken-to-written rules run,
// then put back.

#include <array>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/language/LexicalTagger.h"

namespace vocalith {

// The nine lower-case symbol words, made once.
const std::set<std::string, std::less<>>& symbolWords();

struct ProtectedText {
    std::string text;
    std::map<std::string, std::string> placeholders;  // placeholder character (UTF-8) -> word
    bool operator==(const ProtectedText&) const = default;
};

using CodePointRange = std::pair<char32_t, char32_t>;  // first and last, inclusive

// Placeholders come only from the private-use areas, so that they never stand for an ordinary
// character.
inline constexpr std::array<CodePointRange, 3> kPrivateUseAreas{{
    {0xE000, 0xF8FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}}};

// Tagger reads per text: a long text full of symbol words costs at most this many parses, and its
// symbol words after them are left to the rules, as words the tagger cannot place are.
inline constexpr std::size_t kMaxTaggedWindows = 64;

// Splits the text at blanks; each symbol word that the tagger calls a noun, verb, adjective or
// adverb becomes the next placeholder of `pool` that does not occur in the text (so restoring never
// turns the caller's own characters into words). The tagger reads the symbol words in windows of
// text of up to 15 words, each window in one call (lexicalClasses, at the words' own offsets in the
// window): a window opens up to 7 words before the first symbol word not yet read and answers for
// every symbol word it holds. A text of one word, or a word left without a placeholder, is kept.
// Without symbol words the text comes back as it is; otherwise the words are joined with single
// blanks.
ProtectedText protectSymbolWords(std::string_view text, const platform::language::LexicalTagger& tagger,
                                 std::span<const CodePointRange> pool = kPrivateUseAreas);

// Every placeholder of the map in `text` replaced by its word.
std::string restoreSymbolWords(std::string text, const std::map<std::string, std::string>& placeholders);

}  // namespace vocalith
