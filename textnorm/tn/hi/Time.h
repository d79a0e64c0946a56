#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::time {

// "chaudah baje" for a full hour, else "chaudah baj kar tees minat".
std::string clock_words(std::uint32_t hour, std::uint32_t minute);

// "14:30", "9 : 05", "5 baje", "5 baj kar 30 minat": hours on the 24-hour clock.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::time
