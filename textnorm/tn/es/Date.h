#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::es::date {

// January to December; also the month names a written Spanish date may hold.
inline constexpr std::array<std::string_view, 12> MONTHS_ES{
    "enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
    "noviembre", "diciembre"};

// "1990s", "5 de mayo de 2020", "january 5th, 2020", "5/5/2020", "5-5-2020".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::date
