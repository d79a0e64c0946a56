#pragma once
// French spoken decimals: "trois virgule un quatre" gives "3,14", "deux virgule cinq millions"
// gives "2,5 millions", "trois millions" gives "3 millions".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::decimal {

// Scale words that may end the token, in the order tried.
inline constexpr std::array<std::string_view, 11> SCALES{
    "trillions", "trillion", "billiards", "billiard", "billions", "billion",
    "milliards", "milliard", "millions", "million", "mille"};

// The words of the fraction worth one digit.
inline constexpr std::array<std::pair<std::string_view, char>, 12> DIGITS{{
    {"zero", '0'}, {"zéro", '0'}, {"un", '1'},   {"une", '1'},  {"deux", '2'}, {"trois", '3'},
    {"quatre", '4'}, {"cinq", '5'}, {"six", '6'}, {"sept", '7'}, {"huit", '8'}, {"neuf", '9'},
}};

// Decimal digits with a blank between groups of three counted from the right from four digits on:
// "1 000", "1 234 567"; "999" stays.
std::string group_thousands(std::string_view digits);

// The value of the words of a whole number ("zéro" is 0); nothing when it does not fit 64 bits.
std::optional<std::int64_t> words_to_integer(std::string_view text);

// "<whole> virgule <digits>" of lower-case text in digits, "1 200,141 59".
std::optional<std::string> decimal_words_to_text(std::string_view text);

// True for a word the decimal rule, or a word count it reads, can read; a text holding any other
// word reads as nothing.
bool is_reading_word(std::string_view word);

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::fr::decimal
