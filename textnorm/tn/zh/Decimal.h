#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::decimal {

// Tried in this order at the end of the text, lower case only.
inline constexpr std::array<std::string_view, 2> SCALE_WORDS{"yi", "wan"};

// "3.14", "-0.5", ".5", "1.5wan", "3.5 yi": one point with digits after it; no comma.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::decimal
