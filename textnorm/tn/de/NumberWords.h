#pragma once
// The German number words, lower-case ASCII with umlauts and sharp s written out ("fuenf",
// "zwoelf", "dreissig"); every German written-to-spoken rule speaks its numbers through them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::de {

inline constexpr std::array<std::string_view, 13> DIGITS_DE{
    "null", "eins", "zwei", "drei", "vier", "fuenf", "sechs", "sieben", "acht", "neun", "zehn", "elf", "zwoelf"};

// The units inside compounds; 0 has no word.
inline constexpr std::array<std::string_view, 10> ONES_DE{
    "", "ein", "zwei", "drei", "vier", "fuenf", "sechs", "sieben", "acht", "neun"};

// 13 to 19.
inline constexpr std::array<std::string_view, 7> TEENS_DE{
    "dreizehn", "vierzehn", "fuenfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};

// 20 to 90.
inline constexpr std::array<std::string_view, 8> TENS_DE{
    "zwanzig", "dreissig", "vierzig", "fuenfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 8> ORDINALS_DE{{
    {1, "erste"}, {2, "zweite"}, {3, "dritte"}, {4, "vierte"}, {5, "fuenfte"}, {6, "sechste"}, {7, "siebte"},
    {8, "achte"},
}};

// Days of the month, 0 to 8.
inline constexpr std::array<std::string_view, 9> DATE_ORDINALS_DE{
    "nullter", "erster", "zweiter", "dritter", "vierter", "fuenfter", "sechster", "siebter", "achter"};

struct ScaleStep {
    std::uint64_t value;
    std::string_view one;
    std::string_view plural;
};

// Largest first; the thousands are read apart ("eintausend", "zweitausend").
inline constexpr std::array<ScaleStep, 5> SCALES_DE{{
    {1000000000000000000ULL, "eine trillion", "trillionen"},
    {1000000000000000ULL, "eine billiarde", "billiarden"},
    {1000000000000ULL, "eine billion", "billionen"},
    {1000000000ULL, "eine milliarde", "milliarden"},
    {1000000ULL, "eine million", "millionen"},
}};

// The digit word ("null" to "neun") of every ASCII digit of the text, joined by single blanks.
std::string spell_digits(std::string_view text);

// 1 to 99, one word ("eins", "einundzwanzig").
std::string tens_to_words(std::uint32_t value);

// 0 to 999, one word ("dreihundertzwoelf"); empty for 0.
std::string group_to_words(std::uint32_t value);

std::string unsigned_to_words(std::uint64_t value);

// Cardinal words for the whole signed 64-bit range; "minus" before a negative value.
std::string number_to_words(std::int64_t n);

// The ordinal of value >= 1, as the ordinal rule speaks it ("dritte", "zwanzigste",
// "einhunderterste").
std::string ordinal_words(std::uint64_t value);

// The "-ter" ordinal of a day of the month ("erster", "einunddreissigster").
std::string date_ordinal_words(std::uint32_t value);

}  // namespace lexwright::tn::de
