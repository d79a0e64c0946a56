#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::cardinal {

// "42", "1.000.000", "1 000 000", "-5": an optional leading "-", then digits in groups of three
// split by "." or single blanks. "1,5" is a decimal and "3 4" two numbers: neither is a cardinal.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::cardinal
