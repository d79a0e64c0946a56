#pragma once
// The Mandarin number words in pinyin without tone marks, counted in groups of four digits
// ("wan", "yi", "zhao", "jing"); every Mandarin written-to-spoken rule speaks its numbers through
// them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexwright::tn::zh {

inline constexpr std::array<std::string_view, 10> DIGITS_ZH{
    "ling", "yi", "er", "san", "si", "wu", "liu", "qi", "ba", "jiu"};

// Largest first; the word of 10^8 is spelled like the digit word of 1.
inline constexpr std::array<std::pair<std::uint64_t, std::string_view>, 4> SCALES{{
    {10000000000000000ULL, "jing"},
    {1000000000000ULL, "zhao"},
    {100000000ULL, "yi"},
    {10000ULL, "wan"},
}};

// The DIGITS_ZH word of every ASCII digit of the text.
std::vector<std::string_view> digit_words(std::string_view text);

// digit_words joined by single blanks.
std::string spell_digits(std::string_view text);

// The words of one group of four digits, 0 to 9999; empty for 0.
std::string group_to_words(std::uint32_t v);

// The words of m > 0.
std::string unsigned_to_words(std::uint64_t m);

// Cardinal words for the whole signed 64-bit range; "fu" before a negative value.
std::string number_to_words(std::int64_t n);

}  // namespace lexwright::tn::zh
