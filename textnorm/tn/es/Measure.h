#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::es::measure {

struct UnitInfo {
    std::string_view singular;
    std::string_view plural;
};

// The Spanish unit table: symbols matched exactly, case and all. A count takes the gender its unit
// has in the noun tables ("una libra", "veintiun kilometros").
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 35> UNITS{{
    {"mm", {"milimetro", "milimetros"}},
    {"cm", {"centimetro", "centimetros"}},
    {"m", {"metro", "metros"}},
    {"km", {"kilometro", "kilometros"}},
    {"in", {"pulgada", "pulgadas"}},
    {"ft", {"pie", "pies"}},
    {"mi", {"milla", "millas"}},
    {"mg", {"miligramo", "miligramos"}},
    {"g", {"gramo", "gramos"}},
    {"kg", {"kilogramo", "kilogramos"}},
    {"lb", {"libra", "libras"}},
    {"oz", {"onza", "onzas"}},
    {"t", {"tonelada", "toneladas"}},
    {"ml", {"mililitro", "mililitros"}},
    {"l", {"litro", "litros"}},
    {"L", {"litro", "litros"}},
    {"km/h", {"kilometro por hora", "kilometros por hora"}},
    {"mph", {"milla por hora", "millas por hora"}},
    {"m/s", {"metro por segundo", "metros por segundo"}},
    {"s", {"segundo", "segundos"}},
    {"sec", {"segundo", "segundos"}},
    {"min", {"minuto", "minutos"}},
    {"h", {"hora", "horas"}},
    {"hr", {"hora", "horas"}},
    {"\u00B0C", {"grado celsius", "grados celsius"}},
    {"\u00B0F", {"grado fahrenheit", "grados fahrenheit"}},
    {"KB", {"kilobyte", "kilobytes"}},
    {"MB", {"megabyte", "megabytes"}},
    {"GB", {"gigabyte", "gigabytes"}},
    {"TB", {"terabyte", "terabytes"}},
    {"%", {"por ciento", "por ciento"}},
    {"Hz", {"hercio", "hercios"}},
    {"kHz", {"kilohercio", "kilohercios"}},
    {"MHz", {"megahercio", "megahercios"}},
    {"GHz", {"gigahercio", "gigahercios"}},
}};

// "5 km", "1,5 kg", "-1 °C", "50%", "1.000 m": a number of sign, digits and separators, then a unit.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::measure
