#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::decimal {

// Tried in this order at the end of the text, lower case only.
inline constexpr std::array<std::string_view, 3> SCALE_WORDS{"crore", "lakh", "hazaar"};

// "12.5", ".5", "-3.75", "2.5 crore", "1.5lakh": one full stop with digits after it; the digits
// before it may be none.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::decimal
