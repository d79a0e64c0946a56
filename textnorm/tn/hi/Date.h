#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::hi::date {

// January to December as spoken; the written date carries the English names.
inline constexpr std::array<std::string_view, 12> MONTHS_HI{
    "janvari", "farvari", "march", "aprail", "mai", "june", "julai", "agast", "sitambar", "aktubar", "navambar",
    "disambar"};

// "1990s", "5 june 2024", "june 5, 2024", "5/6/2024", "05-06-2024": spoken day, month, year.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::date
