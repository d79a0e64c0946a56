#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::time {

// "mitternacht" at 0:00, "mittag" at 12:00, else the hour's words and "uhr", then the minute's
// words when it is not 0 ("acht uhr fuenfzehn").
std::string time_words(std::uint32_t hour, std::uint32_t minute);

// "8:15", "08:05", "8 : 15", "8 Uhr", "8 UHR 30".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::time
