#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::es::time {

// "14:30", "9:05", " 7 : 5 ": hour and minute as cardinals on the 24-hour clock; "medianoche",
// "mediodia" and "en punto" for the full hours.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::time
