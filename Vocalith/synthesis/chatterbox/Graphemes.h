#pragma once
// Characters (extended grapheme clusters) of UTF-8 text, and the matching of added tokens on whole
// Character boundaries under canonical equivalence, for the Chatterbox tokenizers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vocalith::chatterbox_text {

// The Characters of the text, in order, as UTF-8 substrings (invalid bytes read as U+FFFD).
std::vector<std::string> graphemes(std::string_view text);

// Every occurrence of `find` (not empty) replaced, left to right.
void replaceAll(std::string& text, std::string_view find, std::string_view with);

// The engines' punctuation normalisation: an empty text becomes a sentence asking for text; a
// lower-case first Character is upper-cased; white space runs become one space and the ends are
// trimmed; the replacements apply in order; trailing spaces go, and "." is added unless the last
// Character is one of the enders.
std::string normalizePunctuation(std::string_view text,
                                 std::span<const std::pair<std::string_view, std::string_view>> replacements,
                                 std::span<const std::string_view> enders);

// The text in canonical decomposition, for comparisons under canonical equivalence.
std::u16string canonical(std::string_view text);

// Special tokens matched literally in text, longest (in Characters) first by a stable sort; empty
// contents are left out, since they would match everywhere without moving on.
class AddedTokenMatcher {
public:
    struct Token {
        std::string content;
        std::int64_t id = 0;
    };
    explicit AddedTokenMatcher(std::vector<Token> tokens);

    // Ordered longest first.
    const std::vector<Token>& tokens() const noexcept { return tokens_; }

    struct Segment {
        bool added = false;
        std::int64_t id = 0;  // an added token
        std::string text;     // a stretch of ordinary text
    };
    // Cuts the text at every added token, tried in token order at each Character, or only at
    // Characters equal to `start` when it is given.
    std::vector<Segment> split(std::string_view text, std::string_view start = {}) const;

private:
    std::vector<Token> tokens_;
    std::vector<std::u16string> canonical_;
    std::vector<std::size_t> lengths_;  // in Characters
};

}  // namespace vocalith::chatterbox_text
