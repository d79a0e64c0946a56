#pragma once
// The romanised Japanese number words, counted in groups of four digits ("man", "oku"); every
// Japanese written-to-spoken rule speaks its numbers through them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::tn::ja {

inline constexpr std::array<std::string_view, 10> DIGITS_JA{
    "zero", "ichi", "ni", "san", "yon", "go", "roku", "nana", "hachi", "kyuu"};

// The words of one group of four digits, 1 to 9999.
std::string group_to_words(std::uint32_t g);

// The words of n >= 1: "man oku" groups below 10^16, digit by digit from there, where the
// groups have no words.
std::string positive_to_words(std::uint64_t n);

// Cardinal words for the whole signed 64-bit range; "mainasu" before a negative value.
std::string number_to_words(std::int64_t n);

// The digit word of every ASCII digit of the text, joined by single blanks.
std::string spell_digits(std::string_view text);

// The digit word of every ASCII digit of the text, in order; other characters are skipped.
std::vector<std::string_view> digit_words(std::string_view text);

}  // namespace lexwright::tn::ja
