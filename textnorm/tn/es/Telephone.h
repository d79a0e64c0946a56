#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::es::telephone {

// "+34 912 345 678", "91-234-5678", "(91) 234.56.78": digit groups read digit by digit, joined by ", ".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::telephone
