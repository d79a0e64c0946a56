#pragma once
// Spanish spoken dates: "primero de enero de dos mil veinticuatro" gives "1 de enero de 2024",
// "lunes cinco de mayo" gives "lunes 5 de mayo", "quinientos antes de cristo" gives "500 a. c.",
// "siglo veintiuno" gives "siglo xxi". Months stay words.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"

namespace lexwright::itn::es::date {

inline constexpr std::array<std::string_view, 12> MONTH_NAMES{
    "enero", "febrero", "marzo", "abril", "mayo", "junio",
    "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

// Words that may lead a day and month; "el" is handled with its blank.
inline constexpr std::array<std::string_view, 7> WEEKDAYS{
    "lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"};

inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 13> ROMAN_NUMERALS{{
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
}};

// "un", "uno", "una", "primer" and "primero" are 1; other words go through the number core.
std::optional<int128> day_value(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::date
