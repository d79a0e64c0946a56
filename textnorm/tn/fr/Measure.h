#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::fr::measure {

struct UnitInfo {
    std::string_view singular;
    std::string_view plural;
};

// The French unit table: symbols matched exactly, case and all.
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 35> UNITS{{
    {"mm", {"millimetre", "millimetres"}},
    {"cm", {"centimetre", "centimetres"}},
    {"m", {"metre", "metres"}},
    {"km", {"kilometre", "kilometres"}},
    {"in", {"pouce", "pouces"}},
    {"ft", {"pied", "pieds"}},
    {"mi", {"mile", "miles"}},
    {"mg", {"milligramme", "milligrammes"}},
    {"g", {"gramme", "grammes"}},
    {"kg", {"kilogramme", "kilogrammes"}},
    {"lb", {"livre", "livres"}},
    {"oz", {"once", "onces"}},
    {"t", {"tonne", "tonnes"}},
    {"ml", {"millilitre", "millilitres"}},
    {"l", {"litre", "litres"}},
    {"L", {"litre", "litres"}},
    {"km/h", {"kilometre par heure", "kilometres par heure"}},
    {"mph", {"mile par heure", "miles par heure"}},
    {"m/s", {"metre par seconde", "metres par seconde"}},
    {"s", {"seconde", "secondes"}},
    {"sec", {"seconde", "secondes"}},
    {"min", {"minute", "minutes"}},
    {"h", {"heure", "heures"}},
    {"hr", {"heure", "heures"}},
    {"\u00B0C", {"degre celsius", "degres celsius"}},
    {"\u00B0F", {"degre fahrenheit", "degres fahrenheit"}},
    {"KB", {"kilooctet", "kilooctets"}},
    {"MB", {"megaoctet", "megaoctets"}},
    {"GB", {"gigaoctet", "gigaoctets"}},
    {"TB", {"teraoctet", "teraoctets"}},
    {"%", {"pour cent", "pour cent"}},
    {"Hz", {"hertz", "hertz"}},
    {"kHz", {"kilohertz", "kilohertz"}},
    {"MHz", {"megahertz", "megahertz"}},
    {"GHz", {"gigahertz", "gigahertz"}},
}};

// Whether the symbol may end the text: the text is the symbol, or a blank or a digit stands before
// it (a one-byte letter symbol needs the blank).
bool unit_matches(std::string_view text, std::string_view symbol);

// "5 km", "3,5 kg", "20°C", "50 %", "1.000 mm": a number of sign, digits and separators, then a unit.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::measure
