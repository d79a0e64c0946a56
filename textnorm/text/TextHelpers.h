#pragma once
// Text helpers every rule uses: trimming by the Unicode White_Space property, lower-casing and
// splitting at white space. Texts are UTF-8; invalid bytes are kept as they are and never count as
// white space.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright {

bool is_unicode_whitespace(char32_t c);

std::string_view trim_whitespace(std::string_view text);
std::string_view trim_start_whitespace(std::string_view text);
std::string_view trim_end_whitespace(std::string_view text);

// Drops the run of ".", ",", "!" and "?" at the end, however long and in any mix.
std::string_view trim_end_sentence_punctuation(std::string_view text);

// Drops every repetition of `c` at the end of the text.
std::string_view trim_end_char(std::string_view text, char32_t c);

// The pieces between runs of white space; no empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view text);
// The same pieces, appended to `words`.
void split_whitespace_into(std::string_view text, std::vector<std::string_view>& words);

// The next piece between runs of white space from `pos` on, with `pos` moved past it; an empty piece
// at the end of the text. Walks the pieces of split_whitespace without a list.
std::string_view next_word(std::string_view text, std::size_t& pos);

// Full Unicode lower-casing (locale independent); ASCII text takes a fast path.
std::string to_lower(std::string_view text);
// Lower-cases text whose characters are all below U+0100, written as valid UTF-8, in place and
// without ICU: in that range only A-Z and U+00C0-U+00DE (but U+00D7) have lower-case forms, each as
// long as its capital and 0x20 above it. False for any other text, which may be half lowered then.
bool latin1_lower_in_place(std::string& text);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }

// True for a non-empty text of ASCII digits only.
bool is_ascii_digits(std::string_view text);
// True for a non-empty text of ASCII letters only.
bool is_ascii_letters(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right, without overlaps; `from` must not
// be empty.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// text.find(phrase, from), comparing in place: cheaper than a call per candidate for a short phrase
// whose first byte occurs all through a text, as a blank does (find stays cheaper for a rare one).
inline std::size_t find_phrase(std::string_view text, std::string_view phrase, std::size_t from = 0) {
    for (std::size_t i = from; i + phrase.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < phrase.size() && text[i + j] == phrase[j]) ++j;
        if (j == phrase.size()) return i;
    }
    return std::string_view::npos;
}

// Appends `word` to `out`, with one blank before it unless `out` is empty.
void append_word(std::string& out, std::string_view word);

// Words joined by single blanks.
template <class Words>
std::string join_words(const Words& words, std::string_view separator = " ") {
    std::string out;
    bool first = true;
    for (const auto& w : words) {
        if (!first) out += separator;
        out += w;
        first = false;
    }
    return out;
}

}  // namespace lexwright
