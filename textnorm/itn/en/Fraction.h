#pragma once
// English spoken fractions: "three quarters" gives "3/4", "one half" gives "1/2", "five
// hundredths" gives "5/100".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::fraction {

// Denominators that are whole words, singular or plural as they stand.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 4> HALVES_AND_QUARTERS{{
    {"half", 2}, {"halves", 2}, {"quarter", 4}, {"quarters", 4},
}};

// Ordinal denominators, singular; the plural adds one "s".
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 25> ORDINAL_DENOMINATORS{{
    {"third", 3},       {"fourth", 4},       {"fifth", 5},         {"sixth", 6},        {"seventh", 7},
    {"eighth", 8},      {"ninth", 9},        {"tenth", 10},        {"eleventh", 11},    {"twelfth", 12},
    {"thirteenth", 13}, {"fourteenth", 14},  {"fifteenth", 15},    {"sixteenth", 16},   {"seventeenth", 17},
    {"eighteenth", 18}, {"nineteenth", 19},  {"twentieth", 20},    {"thirtieth", 30},   {"fortieth", 40},
    {"fiftieth", 50},   {"sixtieth", 60},    {"seventieth", 70},   {"eightieth", 80},   {"ninetieth", 90},
}};

// Ordinal denominators taken in the plural only.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 4> PLURAL_ONLY_DENOMINATORS{{
    {"hundredth", 100}, {"thousandth", 1000}, {"millionth", 1000000}, {"billionth", 1000000000},
}};

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::fraction
