#pragma once
// English spoken ordinals: "twenty first" gives "21st", "one hundred and third" gives "103rd",
// "two thousandth" gives "2000th".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::ordinal {

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 20> ORDINAL_ONES{{
    {"zeroth", 0},     {"first", 1},       {"second", 2},       {"third", 3},       {"fourth", 4},
    {"fifth", 5},      {"sixth", 6},       {"seventh", 7},      {"eighth", 8},      {"ninth", 9},
    {"tenth", 10},     {"eleventh", 11},   {"twelfth", 12},     {"thirteenth", 13}, {"fourteenth", 14},
    {"fifteenth", 15}, {"sixteenth", 16},  {"seventeenth", 17}, {"eighteenth", 18}, {"nineteenth", 19},
}};

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> ORDINAL_TENS{{
    {"twentieth", 20}, {"thirtieth", 30},  {"fortieth", 40},  {"fiftieth", 50},
    {"sixtieth", 60},  {"seventieth", 70}, {"eightieth", 80}, {"ninetieth", 90},
}};

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 4> ORDINAL_SCALES{{
    {"hundredth", 100}, {"thousandth", 1000}, {"millionth", 1000000}, {"billionth", 1000000000},
}};

// "st", "nd", "rd" or "th".
std::string_view ordinal_suffix(std::int64_t n);

// A value that does not fit 64 bits gives nothing.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::ordinal
