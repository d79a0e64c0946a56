#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::money {

struct Currency {
    std::string_view symbol;  // opens the token
    std::string_view singular;
    std::string_view plural;
    std::string_view subunitSingular;
    std::string_view subunitPlural;
};

// "US$" comes before "$" so that the longer symbol wins.
inline constexpr std::array<Currency, 6> CURRENCIES{{
    {"US$", "us dollar", "us dollars", "cent", "cents"},
    {"$", "dollar", "dollars", "cent", "cents"},
    {"\u20AC", "euro", "euros", "cent", "cents"},
    {"\u00A3", "pound", "pounds", "penny", "pence"},
    {"\u00A5", "yen", "yen", "sen", "sen"},
    {"\u20A9", "won", "won", "jeon", "jeon"},
}};

// Tested in this order, lower case only.
inline constexpr std::array<std::string_view, 4> SCALE_WORDS{"trillion", "billion", "million", "thousand"};

// One letter after the amount; an upper-case letter counts as its lower case.
inline constexpr std::array<std::pair<char, std::string_view>, 4> SCALE_LETTERS{{
    {'t', "trillion"}, {'b', "billion"}, {'m', "million"}, {'k', "thousand"}}};

// After "/", exact and case-sensitive.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> RATE_PERIODS{{
    {"d", "day"}, {"mo", "month"}, {"yr", "year"}, {"wk", "week"}, {"hr", "hour"}, {"sec", "second"}, {"min", "minute"},
}};

// "$5", "$1.50", "£2.5m", "$15/hr".
std::optional<std::string> parse(std::string_view text);

// The cent sign after a whole number ("50\u00A2", "fifty cents").
inline constexpr std::string_view CENT_SIGN = "\u00A2";
// The articles before an amount that names a thing ("a $100 bill" is "a one hundred dollar bill").
inline constexpr std::array<std::string_view, 4> ARTICLES{"a", "an", "A", "An"};

}  // namespace lexwright::tn::en::money
