#pragma once
// The SSML that synthesis accepts: `phoneme` (ph, alphabet), `sub` (alias) and `say-as`
// (interpret-as, format). Elements are replaced in the text; a phoneme element's phonemes come
// back as an override for the word at its place. Any other markup stays as written.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vocalith {

struct TtsPhoneticOverride {
    int wordIndex = 0;
    std::vector<std::string> tokens;
    std::vector<std::string> scalarTokens;
    std::string raw;
    std::string word;
    bool operator==(const TtsPhoneticOverride&) const = default;
};

struct SSMLProcessingResult {
    std::string text;
    std::vector<TtsPhoneticOverride> phoneticOverrides;
    bool operator==(const SSMLProcessingResult&) const = default;
};

struct SSMLParsedTag {
    struct Phoneme {
        std::string alphabet, ph, content;
        bool operator==(const Phoneme&) const = default;
    };
    struct Sub {
        std::string alias, content;
        bool operator==(const Sub&) const = default;
    };
    struct SayAs {
        std::string interpretAs;
        std::optional<std::string> format;
        std::string content;
        bool operator==(const SayAs&) const = default;
    };
    using TagType = std::variant<Phoneme, Sub, SayAs>;

    TagType type;
    // Byte offsets of the whole element in the text, from "<" to the closing ">".
    std::pair<std::size_t, std::size_t> range;
    bool operator==(const SSMLParsedTag&) const = default;
};

namespace SSMLProcessor {

SSMLProcessingResult process(std::string_view text);

// The recognised elements of `text`: phonemes, then subs, then say-as, each left to right.
std::vector<SSMLParsedTag> parseTags(std::string_view text);

}  // namespace SSMLProcessor

}  // namespace vocalith
