#pragma once
// The Hindi telephone pass: digit groups in Devanagari digits, or English digit words, become one
// telephone number ("प्लस ९१ ९८७६५ ४३२१०" gives "+९१ ९८७६५४३२१०"); every other word is kept, and
// the words come back joined by single blanks. Hindi number words are read by the other passes.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::telephone {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> ENGLISH_DIGITS{{
    {"zero", "०"}, {"one", "१"}, {"two", "२"}, {"three", "३"}, {"four", "४"},
    {"five", "५"}, {"six", "६"}, {"seven", "७"}, {"eight", "८"}, {"nine", "९"},
}};

// The Devanagari digit of a lower-case English digit word.
std::optional<std::string_view> english_digit_word(std::string_view word);

// A word of Devanagari digits only.
bool is_digit_token(std::string_view word);

// The digit tokens from k joined, and how many words they are: nothing below four digits.
std::optional<std::pair<std::string, std::size_t>> collect_digit_run(std::span<const std::string_view> words, std::size_t k);

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::telephone
