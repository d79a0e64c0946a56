#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::ordinal {

// 1 to 10; from 11 on the cardinal words with "vaan" attached.
inline constexpr std::array<std::string_view, 10> ORDINALS{
    "pehla", "doosra", "teesra", "chautha", "paanchvaan", "chhathvaan", "saatvaan", "aathvaan", "nauvaan", "dasvaan"};

// "1st", "2nd", "11th", "5vaan", "7veen": digits and one ordinal ending, whatever the last digit.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::ordinal
