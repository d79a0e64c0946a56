#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::roman {

// Upper case; a small letter is read as its capital.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 7> ROMAN_DIGITS{{
    {"I", 1}, {"V", 5}, {"X", 10}, {"L", 50}, {"C", 100}, {"D", 500}, {"M", 1000},
}};

// Matched after lower-casing; their numerals are read as cardinals.
inline constexpr std::array<std::string_view, 6> KEYWORDS{"part", "class", "chapter", "article", "section", "paragraph"};

// The value of a roman numeral from its last character back, a smaller digit than the largest seen
// being subtracted ("IIII" is 4, "IC" 99); nothing for another character or a value below 1.
std::optional<std::int64_t> numeral_value(std::string_view numeral);

// "Chapter IV" gives "Chapter four", "Stage XIV" "Stage fourteenth".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::roman
