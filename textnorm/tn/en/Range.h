#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::en::range {

// An amount on both sides of the dash starting with one of these makes a money range.
inline constexpr std::array<std::string_view, 5> CURRENCY_SIGNS{"$", "\u00A3", "\u00A5", "\u20A9", "\u20AC"};

// "1990-1995", "$5-$10", "9:00-17:00", "5-10 km", "1980s-1990s", "mid-1990s", "2x4", "1+1".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::range
