#pragma once
// The clock time "H:MM" that the time rules of several languages read alike, and the numbers of a
// score written like one.

#include <cstdint>
#include <optional>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

struct ClockTime {
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
};

// Exactly one ":", ASCII digits on both sides (blanks around them allowed: "9 : 05"), an hour of
// 0 to 23 and a minute of 0 to 59; "9:5" is 9:05.
inline std::optional<ClockTime> read_clock(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(text.substr(0, colon)));
    const auto minute = parse_digits<std::uint32_t>(trim_whitespace(text.substr(colon + 1)));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return ClockTime{*hour, *minute};
}

// One side of a score: one or two ASCII digits ("2", "10", "05").
inline std::optional<std::uint32_t> score_goals(std::string_view text) {
    if (text.empty() || text.size() > 2 || !is_ascii_digits(text)) return std::nullopt;
    return parse_digits<std::uint32_t>(text);
}

}  // namespace lexwright::tn
