#pragma once
// The Japanese date pass: weekdays become their marks, and the numbers of ranges, centuries,
// decades, years, months and days are written in plain digits (二千二十四年三月十五日 gives
// 2024年3月15日, 三から五日 gives 3〜5日), so that the last pass, which groups thousands, no longer
// sees them. Everything else is copied as it stands.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::ja::date {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> WEEKDAYS{{
    {"月曜日", "(月)"},
    {"火曜日", "(火)"},
    {"水曜日", "(水)"},
    {"木曜日", "(木)"},
    {"金曜日", "(金)"},
    {"土曜日", "(土)"},
    {"日曜日", "(日)"},
}};

// The text with the numeral run right before each `marker` written as its value in plain digits,
// when it has one up to `highest`; any other run stays as it stands.
std::string convert_number_before_marker(std::string_view text, std::u32string_view marker,
                                         std::uint64_t highest = std::numeric_limits<std::uint64_t>::max());

std::string process(std::string_view text);

}  // namespace lexwright::itn::ja::date
