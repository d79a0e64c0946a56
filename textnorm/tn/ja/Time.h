#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::ja::time {

// Hours whose word is not the cardinal and " ji".
inline constexpr std::array<std::pair<std::int32_t, std::string_view>, 7> HOUR_WORDS{{
    {0, "zero ji"}, {4, "yo ji"}, {7, "shichi ji"}, {9, "ku ji"}, {14, "juu yo ji"}, {17, "juu shichi ji"},
    {19, "juu ku ji"},
}};

// The minute words of 1 to 9, alone and after the tens.
inline constexpr std::array<std::string_view, 9> MINUTE_UNITS{
    "ippun", "ni fun", "sanpun", "yonpun", "go fun", "roppun", "nana fun", "happun", "kyuu fun"};

// 10, 20, 30, 40 and 50 minutes.
inline constexpr std::array<std::string_view, 5> MINUTE_TENS{
    "juppun", "ni juppun", "san juppun", "yon juppun", "go juppun"};

// "san ji juu go fun", "yo ji".
std::string ja_time_words(std::int32_t hour, std::uint32_t minute);

// "3:15", "3時", "3時15分", "3時15": hours on the 24-hour clock.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::time
