#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::ja::ordinal {

// "第3", "3rd": a number of 1 or more after "第", or before "st", "nd", "rd" or "th" (the ending is
// not checked against the number).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::ordinal
