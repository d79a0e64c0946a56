#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::cardinal {

// "1,00,000", "1 000", "-12": an optional leading "-", then digits in groups split by single
// blanks, no-break spaces, "," or "." (a blank followed by three digits); "," groups freely.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::cardinal
