#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::decimal {

// Tried in this order at the end of the text, lower case only.
inline constexpr std::array<std::string_view, 9> SCALE_WORDS{
    "billiarden", "billiarde", "billionen", "billion", "milliarden", "milliarde", "millionen", "million", "tausend"};

// "3,14", "-0,5", "1,5 millionen", "1.000,5": a decimal comma, "." grouping thousands.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::decimal
