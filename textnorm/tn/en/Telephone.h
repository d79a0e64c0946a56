#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::en::telephone {

// "(555) 123-4567", "+44 20 7946 0958": digit groups read digit by digit, joined by ", ";
// "1-800-CALL-NOW": digit parts read as numbers, letter parts copied.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::telephone
