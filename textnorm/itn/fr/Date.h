#pragma once
// French spoken dates: "quinze mars" gives "15 mars", "premier janvier deux mille vingt" gives
// "1ᵉʳ janvier 2020".

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::fr::date {

// Searched in this order: the first name found anywhere in the text, even inside a word, is the
// month.
inline constexpr std::array<std::string_view, 12> MONTHS{
    "janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"};

// The first of the month, written with raised letters.
inline constexpr std::array<std::string_view, 2> FIRST_DAY_WORDS{"premier", "première"};
inline constexpr std::string_view FIRST_DAY = "1\u1D49\u02B3";

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::date
