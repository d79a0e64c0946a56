#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::math {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> OPERATOR_WORDS{{
    {"+", "plus"}, {"-", "minus"}, {"*", "times"}, {"/", "divided by"}, {"=", "equals"},
}};

// "2+3=5", "x+1=2", "-5=x": numbers, letter names and operators around an "=".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::math
