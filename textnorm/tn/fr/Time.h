#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::fr::time {

// "midi", "minuit", else the hour's cardinal and " heures"; a minute other than 0 follows.
std::string clock_words(std::uint32_t hour, std::uint32_t minute);

// "14h30", "8H05", "12h", "14:30", "9 : 05".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::time
