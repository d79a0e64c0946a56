#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::es::telephone {

// "+34 912 345 678", "91-234-5678", "(91) 234.56.78": digit groups read digit by digit, joined by ", ".
std::optional<std::string> parse(std::string_view text);

// Nine digits in three groups of three split by blanks, the first 6 to 9 ("600 123 456"): how a
// Spanish telephone number is written, and no thousands, which the cardinal would read otherwise.
bool is_national_shape(std::string_view text);

}  // namespace lexwright::tn::es::telephone
