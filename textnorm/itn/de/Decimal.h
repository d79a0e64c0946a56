#pragma once
// German spoken decimals: "drei komma eins vier" gives "3,14", "zwei komma fünf millionen" gives
// "2,5 millionen", "drei millionen" gives "3 millionen".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::decimal {

// The words behind "komma", one digit each.
inline constexpr std::array<std::pair<std::string_view, char>, 11> DIGITS{{
    {"null", '0'}, {"eins", '1'}, {"ein", '1'}, {"zwei", '2'}, {"drei", '3'}, {"vier", '4'},
    {"fünf", '5'}, {"sechs", '6'}, {"sieben", '7'}, {"acht", '8'}, {"neun", '9'},
}};

// Scale words that may close a number without "komma", in the order tried; a plural comes before
// the singular that begins it.
inline constexpr std::array<std::string_view, 6> SCALES{
    "millionen", "million", "milliarden", "milliarde", "billionen", "billion"};

// Scale words that may close a number behind "komma", in the order tried.
inline constexpr std::array<std::string_view, 11> FRACTION_SCALES{
    "millionen", "million", "milliarden", "milliarde", "billionen", "billion",
    "billiarden", "billiarde", "trillionen", "trillion", "tausend"};

// The digits of a run of digit words ("fünf null" gives "50"); nothing for no words or any other
// word.
std::optional<std::string> digit_words_to_digits(std::string_view text);

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::decimal
