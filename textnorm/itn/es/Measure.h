#pragma once
// Spanish spoken quantities with a unit: "cinco kilómetros" gives "5 km", "dos kilos y medio" gives
// "2 1/2 kg", "dos coma cinco metros" gives "2,5 m", "cincuenta por ciento" gives "50 %"; and sums
// and differences with their result: "dos más dos es igual a cuatro" gives "2 + 2 = 4".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::es::measure {

// Each unit's spoken forms with its abbreviation, units in the order tried. A form that ends
// another stands after it ("kilómetros por hora" before "kilómetros", "centímetros" before
// "metros"); "mililitros" stands before "litros" for that reason.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 42> MEASURE_UNITS{{
    {"kilómetros por hora", "kph"}, {"kilómetro por hora", "kph"},
    {"millas por hora", "mph"},     {"milla por hora", "mph"},
    {"metros por hora", "m/h"},     {"metro por hora", "m/h"},
    {"metros cúbicos", "m³"},       {"metro cúbico", "m³"},
    {"kilómetros", "km"},           {"kilómetro", "km"},
    {"centímetros", "cm"},          {"centímetro", "cm"},
    {"milímetros", "mm"},           {"milímetro", "mm"},
    {"metros", "m"},                {"metro", "m"},
    {"kilogramos", "kg"},           {"kilogramo", "kg"},          {"kilos", "kg"}, {"kilo", "kg"},
    {"gramos", "g"},                {"gramo", "g"},
    {"mililitros", "ml"},           {"mililitro", "ml"},
    {"litros", "l"},                {"litro", "l"},
    {"horas", "h"},                 {"hora", "h"},
    {"segundos", "s"},              {"segundo", "s"},
    {"minutos", "min"},             {"minuto", "min"},
    {"grados farenheit", "° F"},    {"grado farenheit", "° F"},
    {"grados celsius", "° C"},      {"grado celsius", "° C"},
    {"grados", "°"},                {"grado", "°"},
    {"por ciento", "%"},            {"porciento", "%"},
    {"millas", "mi"},               {"milla", "mi"},
}};

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::measure
