#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::es::decimal {

// "3,14", "0.5", "-2,75", "2,5 millones", "1,5mil": a decimal comma or point, "." grouping
// thousands where it is followed by groups of three digits ("1.000" is no decimal).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::decimal
