#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::ja::date {

// The days with words of their own; every other day is its cardinal and " nichi".
inline constexpr std::array<std::pair<std::int32_t, std::string_view>, 13> DAY_WORDS{{
    {1, "tsuitachi"}, {2, "futsuka"}, {3, "mikka"}, {4, "yokka"}, {5, "itsuka"}, {6, "muika"}, {7, "nanoka"},
    {8, "youka"}, {9, "kokonoka"}, {10, "tooka"}, {14, "juu yokka"}, {20, "hatsuka"}, {24, "ni juu yokka"},
}};

// "tsuitachi", "juu go nichi".
std::string ja_day_words(std::int32_t day);

// The months, each with its own reading of the number ("shi gatsu", not "yon gatsu").
inline constexpr std::array<std::string_view, 12> MONTH_WORDS{
    "ichi gatsu", "ni gatsu", "san gatsu", "shi gatsu", "go gatsu", "roku gatsu", "shichi gatsu", "hachi gatsu",
    "ku gatsu", "juu gatsu", "juu ichi gatsu", "juu ni gatsu"};

// MONTH_WORDS of a month from 1 to 12.
std::string ja_month_words(std::uint32_t month);

// "2024年3月15日", "march 15, 2024", "2024/03/15", "2024-3-15", "1990s": year, month and day;
// without a year, "7月7日" and the month alone, "4月".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::date
