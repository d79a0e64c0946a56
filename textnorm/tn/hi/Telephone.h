#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::telephone {

// "+91 98765 43210", "(011) 2345-6789": digit groups read digit by digit, joined by ", ".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::telephone
