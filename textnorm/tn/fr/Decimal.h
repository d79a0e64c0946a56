#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::fr::decimal {

// Tried in this order at the end of the text, lower case only.
inline constexpr std::array<std::string_view, 7> SCALE_WORDS{
    "billiard", "billion", "milliard", "milliards", "million", "millions", "mille"};

// "3,14", "3.5", "-0,5", "2,5 millions", "1.000,5": a decimal comma or point, "." grouping
// thousands where it is followed by groups of three digits.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::decimal
