#pragma once
// The language hint a caller may give a recognizer, the writing system it implies, and the choice
// of the best candidate token written in that system.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/RawEnum.h"

namespace vocalith {

enum class Script : std::uint8_t { latin, cyrillic, greek };

// Whether a Unicode scalar value is written in `script`. ASCII digits, blanks and punctuation
// belong to every script; Latin letters only to `latin`.
bool scriptContains(Script script, char32_t scalar) noexcept;
// Whether every scalar of UTF-8 `text`, less word-boundary marks (U+2581), is written in `script`.
// Malformed UTF-8 is written in none.
bool textIsInScript(std::string_view text, Script script) noexcept;

namespace cases {
enum class Language : std::uint8_t {
    english, spanish, french, german, italian, portuguese, romanian, dutch, danish, swedish,
    finnish, hungarian, estonian, latvian, lithuanian, maltese, polish, czech, slovak, slovenian,
    croatian, bosnian, russian, ukrainian, belarusian, bulgarian, serbian, greek,
};
}  // namespace cases

class Language : public platform::RawEnum<Language, cases::Language, 28> {
public:
    using RawEnum::RawEnum;
    using enum cases::Language;

    // Exact, case-sensitive match of a two-letter ISO 639-1 code.
    static std::optional<Language> fromRawValue(std::string_view code) noexcept;

    std::string_view rawValue() const noexcept;
    Script script() const noexcept;
};

struct ScriptTokenMatch {
    int tokenId = 0;
    float probability = 0;
    bool operator==(const ScriptTokenMatch&) const = default;
};

// Among the candidates whose vocabulary text (less the word-boundary mark U+2581) is written in
// `script`, the one with the highest logit (the earlier on ties), with its softmax probability
// over all candidates. None when no candidate qualifies.
std::optional<ScriptTokenMatch> bestTokenMatchingScript(std::span<const int> tokenIds,
                                                        std::span<const float> logits,
                                                        const std::unordered_map<int, std::string>& vocabulary,
                                                        Script script);

}  // namespace vocalith
