#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::tn::de::telephone {

inline constexpr std::array<std::string_view, 10> DIGITS{
    "null", "eins", "zwei", "drei", "vier", "fuenf", "sechs", "sieben", "acht", "neun"};

// The digit words of the ASCII digits of the text.
std::vector<std::string_view> digit_words(std::string_view text);

// "030 1234567", "(030) 123-4567", "+49 30 1234567": digit groups read digit by digit, joined by ", ".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::telephone
