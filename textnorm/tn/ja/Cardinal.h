#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::ja::cardinal {

// "1,000", "12 345", "-5": an optional leading "-", then digits in groups split by single blanks,
// no-break spaces, "," or "." (a blank followed by three digits).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::cardinal
