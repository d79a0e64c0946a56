#pragma once
// English spoken decimals: "one point two five" gives "1.25", "point five" gives ".5", "one point
// five billion" gives "1.5 billion", "five million" gives "5 million".

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::en::decimal {

// Scale words kept as words at the end of a number, in the order tried.
inline constexpr std::array<std::string_view, 4> SCALES{"trillion", "billion", "million", "thousand"};

// An optional "minus " or "negative ", an optional whole part, "point" and the fraction words, of a
// lower-case text.
std::optional<std::string> parse_decimal_words(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::decimal
