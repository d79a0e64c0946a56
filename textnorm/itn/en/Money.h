#pragma once
// English spoken amounts of money: "five dollars and twenty cents" gives "$5.20", "fifty cents"
// gives "$0.50", "one point five million dollars" gives "$1.5 million", "five billion won" gives
// "₩5 billion". The whole text must be the amount.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::en::money {

// Scale words of a currency amount, in the order tried.
inline constexpr std::array<std::string_view, 3> SCALES{"trillion", "billion", "million"};

// A whole-dollar amount of lower-case words: "twelve hundred" is 1200, "five fifty" is 550.
std::optional<std::int64_t> dollar_amount(std::string_view text);

// Digit words only ("o", "oh", "zero", "one" to "nine"), as digits; no words give "".
std::optional<std::string> spoken_digit_string(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::money
