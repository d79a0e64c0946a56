#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::en::cardinal {

// "1,234", "-42", "007": an optional leading "-", then ASCII digits and commas. Unsigned digit
// strings without commas that start with "0" or have five or more digits are read digit by digit.
std::optional<std::string> parse(std::string_view text);

// Appends the words parse(text) gives to `out` and answers true; answers false and leaves `out`
// as it was where parse gives nothing. A long digit string is spelled straight into `out`.
bool append_words(std::string& out, std::string_view text);

}  // namespace lexwright::tn::en::cardinal
