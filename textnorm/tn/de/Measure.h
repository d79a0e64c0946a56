#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::de::measure {

struct UnitInfo {
    std::string_view singular;
    std::string_view plural;
};

// The German unit table: symbols matched exactly, case and all.
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 35> UNITS{{
    {"mm", {"millimeter", "millimeter"}},
    {"cm", {"zentimeter", "zentimeter"}},
    {"m", {"meter", "meter"}},
    {"km", {"kilometer", "kilometer"}},
    {"in", {"zoll", "zoll"}},
    {"ft", {"fuss", "fuss"}},
    {"mi", {"meile", "meilen"}},
    {"mg", {"milligramm", "milligramm"}},
    {"g", {"gramm", "gramm"}},
    {"kg", {"kilogramm", "kilogramm"}},
    {"lb", {"pfund", "pfund"}},
    {"oz", {"unze", "unzen"}},
    {"t", {"tonne", "tonnen"}},
    {"ml", {"milliliter", "milliliter"}},
    {"l", {"liter", "liter"}},
    {"L", {"liter", "liter"}},
    {"km/h", {"kilometer pro stunde", "kilometer pro stunde"}},
    {"mph", {"meile pro stunde", "meilen pro stunde"}},
    {"m/s", {"meter pro sekunde", "meter pro sekunde"}},
    {"s", {"sekunde", "sekunden"}},
    {"sec", {"sekunde", "sekunden"}},
    {"min", {"minute", "minuten"}},
    {"h", {"stunde", "stunden"}},
    {"hr", {"stunde", "stunden"}},
    {"\u00B0C", {"grad celsius", "grad celsius"}},
    {"\u00B0F", {"grad fahrenheit", "grad fahrenheit"}},
    {"KB", {"kilobyte", "kilobyte"}},
    {"MB", {"megabyte", "megabyte"}},
    {"GB", {"gigabyte", "gigabyte"}},
    {"TB", {"terabyte", "terabyte"}},
    {"%", {"prozent", "prozent"}},
    {"Hz", {"hertz", "hertz"}},
    {"kHz", {"kilohertz", "kilohertz"}},
    {"MHz", {"megahertz", "megahertz"}},
    {"GHz", {"gigahertz", "gigahertz"}},
}};

// "5 km", "1,5 kg", "-1 °C", "1.000 m": a number of sign, digits and separators, then a unit. One
// of a unit is "ein" whatever its gender ("ein tonne").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::measure
