#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::time {

// Written form (lower case) and spoken form, tested in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> TIME_ZONES{{
    {"e.s.t", "EST"}, {"est", "EST"}, {"p.s.t", "PST"}, {"pst", "PST"}, {"c.s.t", "CST"}, {"cst", "CST"},
    {"m.s.t", "MST"}, {"mst", "MST"}, {"g.m.t", "GMT"}, {"gmt", "GMT"}, {"u.t.c", "UTC"}, {"utc", "UTC"},
}};

// Grouped by how long the text must be before each form is tried.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> DAY_HALVES{{
    {"a.m.", "AM"}, {"p.m.", "PM"}, {"a.m", "AM"}, {"p.m", "PM"}, {"am", "AM"}, {"pm", "PM"},
}};

// Singular unit words of the hour-minute-second reading; the plural appends "s".
inline constexpr std::array<std::string_view, 3> DURATION_UNITS{"hour", "minute", "second"};

// "14:30", "9:05 a.m.", "12:00 PM EST", "5pm", "5.30pm", "1:30:15".
std::optional<std::string> parse(std::string_view text);

std::string clock_words(std::uint32_t hour, std::uint32_t minute, bool oclock);

// Trimmed, non-empty ASCII digits fitting 32 bits ("05" is 5).
std::optional<std::uint32_t> parse_time_component(std::string_view text);

}  // namespace lexwright::tn::en::time
