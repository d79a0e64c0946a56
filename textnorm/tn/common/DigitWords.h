#pragma once
// Digit-by-digit reading with a language's digit words: every ASCII digit of the text, in order;
// every other character (other scripts' digits included) is skipped.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

// The digit words of a table of number words that starts at zero.
template <class Table>
constexpr std::array<std::string_view, 10> first_ten_words(const Table& words) {
    std::array<std::string_view, 10> digits{};
    for (std::size_t i = 0; i < digits.size(); ++i) digits[i] = words[i];
    return digits;
}

// `words` holds the words of 0 to 9 first.
template <class Table>
std::vector<std::string_view> digit_words_with(std::string_view text, const Table& words) {
    std::vector<std::string_view> out;
    for (char c : text)
        if (is_ascii_digit(c)) out.push_back(words[static_cast<std::size_t>(c - '0')]);
    return out;
}

// The words joined by single blanks; the empty text when there is no digit.
// Appends the words to `out`, a blank between two of them, after room for them and `tail` more
// bytes is made at once: a long number is spelled without a list of its words, and without
// moving its text again for what follows it.
template <class Table>
void append_digit_words(std::string& out, std::string_view text, const Table& words, std::size_t tail = 0) {
    std::size_t digits = 0, longest = 0;
    for (char c : text) digits += is_ascii_digit(c) ? 1 : 0;
    for (std::string_view w : words) longest = std::max(longest, w.size());
    out.reserve(out.size() + digits * (longest + 1) + tail);
    bool first = true;
    for (char c : text) {
        if (!is_ascii_digit(c)) continue;
        if (!first) out += ' ';
        out += words[static_cast<std::size_t>(c - '0')];
        first = false;
    }
}

template <class Table>
std::string spell_digits_with(std::string_view text, const Table& words) {
    std::string out;
    append_digit_words(out, text, words);
    return out;
}

}  // namespace lexwright::tn
