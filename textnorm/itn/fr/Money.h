#pragma once
// French spoken money: "cinq euros" gives "5 €", "cinq euros et cinquante centimes" gives "5,50 €",
// "cinquante centimes" gives "0,50 €", "deux millions d'euros" gives "2 millions d'euros".

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::money {

// A number before one of these and "de" keeps the scale word and the rest as words.
inline constexpr std::array<std::string_view, 10> SCALES{
    "trillions", "trillion", "billiards", "billiard", "billions", "billion", "milliards", "milliard", "millions", "million"};

// The currencies in the order tried.
inline constexpr std::array<std::string_view, 6> SYMBOLS{"\u20AC", "$", "\u00A3", "CHF", "\u20A9", "\u00A5"};

// The names of each currency, in the order tried, with its row in SYMBOLS.
inline constexpr std::array<std::pair<std::string_view, std::size_t>, 12> NAMES{{
    {"euros", 0}, {"euro", 0}, {"dollars", 1}, {"dollar", 1}, {"livres", 2}, {"livre", 2},
    {"francs suisses", 3}, {"franc suisse", 3}, {"wons", 4}, {"won", 4}, {"yens", 5}, {"yen", 5},
}};

// The hundredth names of the currencies that have them, in the order tried.
inline constexpr std::array<std::pair<std::string_view, std::size_t>, 5> SUB_UNITS{{
    {"centimes", 0}, {"centime", 0}, {"pence", 2}, {"centimes", 3}, {"centime", 3},
}};

// The written form of a spoken number inside an amount: "zéro" is 0, a decimal with "virgule" as
// the decimal rule writes it, a whole number in digits grouped by three from 1 000 on.
std::optional<std::string> money_number(std::string_view phrase);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::money
