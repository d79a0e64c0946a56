#pragma once
// French spoken fractions: "trois quarts" gives "3/4", "deux et demi" gives "2 1/2".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::fraction {

// Denominators compared as the whole word.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 5> WHOLE_DENOMINATORS{{
    {"demi", 2}, {"demis", 2}, {"tiers", 3}, {"quart", 4}, {"quarts", 4},
}};

// Denominators compared after one final "s" is removed, so the plural matches too.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 25> DENOMINATORS{{
    {"quatrième", 4},     {"cinquième", 5},      {"sixième", 6},       {"septième", 7},
    {"huitième", 8},      {"neuvième", 9},       {"dixième", 10},      {"onzième", 11},
    {"douzième", 12},     {"treizième", 13},     {"quatorzième", 14},  {"quinzième", 15},
    {"seizième", 16},     {"dix-septième", 17},  {"dix-huitième", 18}, {"dix-neuvième", 19},
    {"vingtième", 20},    {"trentième", 30},     {"quarantième", 40},  {"cinquantième", 50},
    {"soixantième", 60},  {"soixante-dixième", 70}, {"quatre-vingtième", 80}, {"quatre-vingt-dixième", 90},
    {"centième", 100},
}};

// "numerator/denominator" of one simple fraction ("cinq huitièmes" gives "5/8", "demi" "1/2"),
// unreduced, or nothing.
std::optional<std::string> parse_simple_fraction(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::fraction
