#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::en::decimal {

// Tested against the end of the token in this order, case-sensitively, and spoken as written.
inline constexpr std::array<std::string_view, 6> SCALE_WORDS{
    "billion", "million", "trillion", "quadrillion", "quintillion", "thousand"};
inline constexpr std::string_view SCALE_LETTERS = "KMBGT";

// "3.14", ".5", "-0.25", "1.5 million", "5million", "2.5 K".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::decimal
