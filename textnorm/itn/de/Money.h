#pragma once
// German spoken money: "fünf euro zehn" gives "€5,10", "drei milliarden dollar" gives
// "$3 milliarden", "fünf cent" gives "€0,05".

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::money {

// The currencies in the order tried: dollar, euro, pound.
inline constexpr std::array<std::string_view, 3> SIGNS{"$", "\u20AC", "\u00A3"};

// The main-unit words in the order tried, each with its currency's row.
inline constexpr std::array<std::pair<std::string_view, std::size_t>, 5> MAIN_WORDS{{
    {"dollar", 0}, {"dollars", 0}, {"euro", 1}, {"euros", 1}, {"pfund", 2},
}};

// The hundredth words of each currency, in the order tried.
inline constexpr std::array<std::pair<std::string_view, std::size_t>, 6> HUNDREDTHS{{
    {"cent", 0}, {"cents", 0}, {"cent", 1}, {"cents", 1}, {"pence", 2}, {"penny", 2},
}};

// Hundredths spoken alone, in the order tried, with the sign they are written with: a cent is
// always a euro cent here.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> HUNDREDTHS_ALONE{{
    {"cent", "\u20AC"}, {"cents", "\u20AC"}, {"pence", "\u00A3"}, {"penny", "\u00A3"},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::money
