#pragma once
// A text lower-cased character by character, with the way back: a phrase found in the lower-cased
// text is cut from the text as it was written, even where lower-casing changes a character's length
// ("İ" grows from 2 to 3 bytes, "ẞ" shrinks from 3 to 2).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexwright::itn {

class LowerCased {
public:
    // Within an open SharedSpan, ASCII text reads its lower-cased form there without a copy.
    explicit LowerCased(std::string_view source);
    LowerCased(const LowerCased&) = delete;
    LowerCased& operator=(const LowerCased&) = delete;

    std::string_view source() const { return source_; }
    std::string_view text() const { return text_; }
    // True for ASCII text, whose lower-cased bytes stand at the offsets of the source bytes.
    bool ascii() const { return starts_.empty(); }

    // The bytes of the source that the lower-cased bytes [begin, end) came from; nothing when
    // either end falls inside the lower-cased form of one character.
    std::optional<std::pair<std::size_t, std::size_t>> source_range(std::size_t begin, std::size_t end) const;

    // The source bytes of the first occurrence of a lower-case phrase in the lower-cased text that
    // covers whole characters of the source and, when asked, stands between word boundaries: the
    // ends of the text, white space or punctuation.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view phrase, bool whole_words = false) const;

private:
    std::optional<std::size_t> source_offset(std::size_t lower_offset) const;

    std::string_view source_;
    std::string lower_;
    std::string_view text_;  // lower_, or the shared lower-cased span text
    // (offset in lower_, offset in source_) where each character starts, and the two ends. Empty
    // for ASCII text, where the offsets are the same.
    std::vector<std::pair<std::size_t, std::size_t>> starts_;
};

// The same text as to_lower; a text of ASCII and Latin-1 characters (the accented letters of French,
// German and Spanish) is lower-cased without ICU, which costs more than the rules' own work.
std::string to_lower_latin(std::string_view text);

// The same text as to_lower, without a copy where lower-casing changes nothing: `text` itself, or
// `buffer` holding its lower-cased form.
std::string_view lower_latin_view(std::string_view text, std::string& buffer);

// True where a whole word of `LowerCased::find` may end: white space or punctuation.
bool is_word_boundary(char32_t c);

// True for a capital letter: A to Z, or any upper-case letter beyond ASCII.
bool is_capital_letter(char32_t c);

}  // namespace lexwright::itn
