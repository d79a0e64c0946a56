#pragma once
// Filters that pull the numeric characters out of a written token. Only ASCII characters are kept
// or removed, so a multi-byte character is never cut.

#include <string>
#include <string_view>
#include <vector>

namespace lexwright {

// The text without any ",".
std::string remove_commas(std::string_view text);

// Only the ASCII digits "0" to "9", in order (digits of other scripts are dropped).
std::string keep_ascii_digits(std::string_view text);

// Only the ASCII digits, "." and ",", in order.
std::string keep_digits_and_separators(std::string_view text);

// The digit groups of a telephone number: a space, "(", ")", "-" or "." ends a group; any other
// non-digit is skipped without ending one. Groups without digits are left out.
std::vector<std::string> split_digit_groups(std::string_view text);

}  // namespace lexwright
