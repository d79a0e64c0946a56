#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::time {

// "shi si dian san shi fen", "ba dian ling wu fen", "ba dian zheng".
std::string time_words(std::uint32_t hour, std::uint32_t minute);

// "8点30分", "14时", "14:30": hours on the 24-hour clock.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::time
