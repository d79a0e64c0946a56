#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::ja::decimal {

// Tried in this order at the end of the text, lower case only.
inline constexpr std::array<std::string_view, 2> SCALE_WORDS{"oku", "man"};

// "3.14", ".5", "-2.5", "3,5", "1.5man", "2.5 oku": a decimal point, or a comma that groups no
// thousands ("1,000" is a thousand, no decimal).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::decimal
