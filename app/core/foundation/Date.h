#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

using Date = std::chrono::system_clock::time_point;

// "2025-03-04T10:00:00Z": UTC, whole seconds (a fraction is dropped).
std::string iso8601String(Date date);
// Parses an internet date-time with whole seconds and "Z" or a "+hh:mm" / "-hh:mm" offset; none
// for anything else, fractions of a second included, and for a moment a Date cannot hold (before
// 1677-09-22 or after 2262-04-11).
std::optional<Date> parseISO8601(std::string_view text) noexcept;

// The date and time in the user's locale and time zone, with the short time style.
// medium: the abbreviated date ("Mar 4, 2025").
enum class LocalizedDateStyle { full, long_, medium };
std::string localizedDateTime(Date date, LocalizedDateStyle dateStyle);
// The time alone, short style, in the user's locale and time zone.
std::string localizedTime(Date date);
// The date alone, medium style ("Mar 4, 2025"), in the user's locale and time zone.
std::string localizedDate(Date date);

}  // namespace ostrel
