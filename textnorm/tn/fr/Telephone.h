#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::fr::telephone {

// "03-1234-5678", "+81 90-1234-5678": digit groups read digit by digit, joined by ", ".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::telephone
