#pragma once
// The bridge to Lexwright's written-to-spoken conversion in its seven languages, and the chunker
// that cuts long text into pieces a synthesis model takes in one pass.

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace LexwrightTextNormalizer {

namespace cases {
enum class Language { english, mandarin, japanese, french, spanish, german, hindi };
}

class Language : public platform::RawEnum<Language, cases::Language, 7> {
public:
    using RawEnum::RawEnum;
    using enum cases::Language;
    static constexpr std::array<std::string_view, 7> rawValues{"en", "zh", "ja", "fr", "es", "de", "hi"};
};

// The converted text, or `text` itself when the library declines. Never fails.
std::string normalize(std::string_view text, Language language);

}  // namespace LexwrightTextNormalizer

// "," "." ";" ":" "!" "?" "…" "—": where a chunk may end.
const std::set<std::string, std::less<>>& sentenceTerminatorSet();

// Pieces of at most `maxLength` units (Unicode scalars when `countScalars`, else characters),
// each ending after the last white space or break character within reach, else cut hard; trimmed,
// never empty, in text order. A `maxLength` below 1 counts as 1.
std::vector<std::string> chunkTextForSynthesis(std::string_view text, long maxLength,
                                               const std::set<std::string, std::less<>>& breakCharacters,
                                               bool countScalars);

}  // namespace vocalith
