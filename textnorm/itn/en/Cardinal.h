#pragma once
// The English spoken number core: "one hundred and twenty three" gives 123. Values are signed
// 128-bit; a reading that does not fit gives nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"

namespace lexwright::itn::en::cardinal {

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 20> ONES{{
    {"zero", 0},     {"one", 1},        {"two", 2},        {"three", 3},     {"four", 4},
    {"five", 5},     {"six", 6},        {"seven", 7},      {"eight", 8},     {"nine", 9},
    {"ten", 10},     {"eleven", 11},    {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14},
    {"fifteen", 15}, {"sixteen", 16},   {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
}};

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> TENS{{
    {"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
    {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90},
}};

// Short scale, with the Indian "lakh" and "crore" last.
inline constexpr std::array<std::pair<std::string_view, int128>, 10> SCALES{{
    {"hundred", 100},
    {"thousand", 1000},
    {"million", 1000000},
    {"billion", 1000000000},
    {"trillion", 1000000000000},
    {"quadrillion", 1000000000000000},
    {"quintillion", 1000000000000000000},
    {"sextillion", int128(1000000000000000000) * 1000},
    {"lakh", 100000},
    {"crore", 10000000},
}};

using Converter = std::function<std::optional<int128>(std::string_view)>;

// The cardinal rule: the spoken number of the text in digits ("minus five" gives "-5"), or nothing.
std::optional<std::string> parse(std::string_view text);

// The cardinal rule over the aviation reading ("twenty twenty" gives "2020").
std::optional<std::string> parse_aviation(std::string_view text);

// The rule's front (trimming, the words kept as they stand, the sign words) over a converter.
std::optional<std::string> parse_with(std::string_view text, const Converter& converter);

// Spoken English number words in any case; "twenty twenty" adds up to 40.
std::optional<int128> words_to_number(std::string_view text);

// True for a word that words_to_number reads, or passes over ("and", "a"): a text whose first word is
// none of these reads as nothing.
bool is_reading_word(std::string_view word);

// Like words_to_number, but runs of small numbers are read group by group: "nineteen eighty four"
// gives 1984.
std::optional<int128> words_to_number_aviation(std::string_view text);

// The scale reading of lower-case words, after a year-like "nineteen hundred" prefix.
std::optional<int128> accumulate_number_words(std::span<const std::string_view> words);

// '0' to '9' for the digit words "o", "oh", "zero" and "one" to "nine"; nothing for any other word.
std::optional<char> digit_of_word(std::string_view word);

}  // namespace lexwright::itn::en::cardinal
