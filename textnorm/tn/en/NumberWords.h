#pragma once
// The English number words: digits and integers as lower-case words, single blanks between them,
// no hyphens. Every English written-to-spoken rule reads its numbers through these.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textnorm/text/Numbers.h"

namespace lexwright::tn::en {

inline constexpr std::array<std::string_view, 20> ONES{
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};

// For 20 to 90.
inline constexpr std::array<std::string_view, 8> TENS{
    "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Largest first; "hundred" is not a scale.
inline constexpr std::array<std::pair<std::uint64_t, std::string_view>, 6> SCALES{{
    {1000000000000000000ULL, "quintillion"},
    {1000000000000000ULL, "quadrillion"},
    {1000000000000ULL, "trillion"},
    {1000000000ULL, "billion"},
    {1000000ULL, "million"},
    {1000ULL, "thousand"},
}};

// The word of every ASCII digit of the text, in order; other characters are skipped.
std::vector<std::string_view> digit_words(std::string_view text);

// digit_words joined by single blanks; the empty text when there is no digit.
std::string spell_digits(std::string_view text);

// Appends spell_digits(text) to `out`, written in place so that a long number is not copied.
void append_spelled_digits(std::string& out, std::string_view text);

// The words of one group, 0 to 1999 ("fifteen hundred" for 1500); empty for 0.
std::string group_to_words(std::uint32_t value);

// Cardinal words without "and", for the whole signed 64-bit range.
std::string number_to_words(std::int64_t n);

// Cardinal words with "and" after "hundred" in the last group. The scales end at quintillion, so
// values of 2000 quintillion and more have no reading and give nothing.
std::optional<std::string> number_to_words_and(uint128 value);

}  // namespace lexwright::tn::en
