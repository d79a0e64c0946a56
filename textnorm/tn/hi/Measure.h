#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::hi::measure {

struct UnitInfo {
    std::string_view singular;
    std::string_view plural;
};

// The Hindi unit table: symbols matched exactly, case and all.
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 35> UNITS{{
    {"mm", {"millimetre", "millimetre"}},
    {"cm", {"centimetre", "centimetre"}},
    {"m", {"metre", "metre"}},
    {"km", {"kilometre", "kilometre"}},
    {"in", {"inch", "inch"}},
    {"ft", {"feet", "feet"}},
    {"mi", {"mile", "mile"}},
    {"mg", {"milligram", "milligram"}},
    {"g", {"gram", "gram"}},
    {"kg", {"kilogram", "kilogram"}},
    {"lb", {"pound", "pound"}},
    {"oz", {"aunce", "aunce"}},
    {"t", {"tan", "tan"}},
    {"ml", {"millilitre", "millilitre"}},
    {"l", {"litre", "litre"}},
    {"L", {"litre", "litre"}},
    {"km/h", {"kilometre prati ghanta", "kilometre prati ghanta"}},
    {"mph", {"mile prati ghanta", "mile prati ghanta"}},
    {"m/s", {"metre prati second", "metre prati second"}},
    {"s", {"second", "second"}},
    {"sec", {"second", "second"}},
    {"min", {"minat", "minat"}},
    {"h", {"ghanta", "ghante"}},
    {"hr", {"ghanta", "ghante"}},
    {"\u00B0C", {"digri selsiyas", "digri selsiyas"}},
    {"\u00B0F", {"digri farenheit", "digri farenheit"}},
    {"KB", {"kilobyte", "kilobyte"}},
    {"MB", {"megabyte", "megabyte"}},
    {"GB", {"gigabyte", "gigabyte"}},
    {"TB", {"terabyte", "terabyte"}},
    {"%", {"pratishat", "pratishat"}},
    {"Hz", {"hertz", "hertz"}},
    {"kHz", {"kilohertz", "kilohertz"}},
    {"MHz", {"megahertz", "megahertz"}},
    {"GHz", {"gigahertz", "gigahertz"}},
}};

// "5 km", "1.5 kg", "-1 °C", "50%", "1,000 m": a number of sign, digits and separators, then a
// unit; "," groups thousands unless it is the only mark and groups nothing ("1,5 kg").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::measure
