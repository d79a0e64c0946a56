#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::date {

// "2024年3月5日", "3月5号", "March 5, 2024", "2024-03-05", "5/3/2024", "1990s": year digit by digit,
// then month and day.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::date
