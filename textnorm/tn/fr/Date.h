#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::fr::date {

// Written and spoken month names, compared without accents ("fevrier", "aout").
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MONTHS_FR{{
    {"janvier", "janvier"}, {"fevrier", "fevrier"}, {"mars", "mars"}, {"avril", "avril"}, {"mai", "mai"},
    {"juin", "juin"}, {"juillet", "juillet"}, {"aout", "aout"}, {"septembre", "septembre"}, {"octobre", "octobre"},
    {"novembre", "novembre"}, {"decembre", "decembre"},
}};

// By month number; index 0 is empty.
inline constexpr std::array<std::string_view, 13> MONTH_NAMES_FR{
    "", "janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre", "novembre",
    "decembre"};

// "zero" for 0, else the cardinal.
std::string year_words(std::uint32_t year);

// "1990s", "1er janvier 2024", "march 3rd, 2024", "03/05/2024", "3-5-2024".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::date
