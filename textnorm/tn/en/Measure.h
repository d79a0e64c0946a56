/*
 * Declares the reading of a quantity with a unit and holds the constant tables that map a written
 * unit to its spoken forms. UNITS gives a singular and a plural for each unit, while the table
 * used after dimensions gives a plural only. Case carries meaning in the keys: "MB" is a megabyte
 * but "mbps" a megabit per second, and spellings that mean the same, such as "l" and "L", have a
 * row each. The range rule calls parse for the right side of a dash, so "5-10 km" passes "10 km"
 * here, and an empty optional lets it go on to its other readings.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::measure {

// In UNITS both views refer to string literals, which last for the whole program, so copying this
// struct copies no text. A UnitInfo built from a temporary string would not have that lifetime.
// The nested braces in the table fill the fields in declared order: swapping the two fields would
// swap the forms of each row without a compile error.
struct UnitInfo {
    std::string_view singular;
    // Filled even where the form does not change: "hertz", "kelvin" and "percent" repeat the
    // singular, so those rows need no special case.
    std::string_view plural;
};

// The English unit table: written unit, matched exactly and case-sensitively.
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 56> UNITS{{
    {"mm", {"millimeter", "millimeters"}},
    {"cm", {"centimeter", "centimeters"}},
    {"m", {"meter", "meters"}},
    {"km", {"kilometer", "kilometers"}},
    {"in", {"inch", "inches"}},
    {"ft", {"foot", "feet"}},
    {"yd", {"yard", "yards"}},
    {"mi", {"mile", "miles"}},
    {"mg", {"milligram", "milligrams"}},
    {"g", {"gram", "grams"}},
    {"kg", {"kilogram", "kilograms"}},
    {"lb", {"pound", "pounds"}},
    {"lbs", {"pound", "pounds"}},
    {"oz", {"ounce", "ounces"}},
    {"t", {"ton", "tons"}},
    {"ml", {"milliliter", "milliliters"}},
    {"l", {"liter", "liters"}},
    {"L", {"liter", "liters"}},
    {"gal", {"gallon", "gallons"}},
    {"km/h", {"kilometer per hour", "kilometers per hour"}},
    {"kmh", {"kilometer per hour", "kilometers per hour"}},
    {"kph", {"kilometer per hour", "kilometers per hour"}},
    {"mph", {"mile per hour", "miles per hour"}},
    {"m/s", {"meter per second", "meters per second"}},
    {"mbps", {"megabit per second", "megabits per second"}},
    {"gbps", {"gigabit per second", "gigabits per second"}},
    {"kbps", {"kilobit per second", "kilobits per second"}},
    {"s", {"second", "seconds"}},
    {"sec", {"second", "seconds"}},
    {"min", {"minute", "minutes"}},
    {"h", {"hour", "hours"}},
    {"hr", {"hour", "hours"}},
    {"hrs", {"hour", "hours"}},
    {"\u00B0C", {"degree Celsius", "degrees Celsius"}},
    {"C", {"degree Celsius", "degrees Celsius"}},
    {"\u00B0F", {"degree Fahrenheit", "degrees Fahrenheit"}},
    {"F", {"degree Fahrenheit", "degrees Fahrenheit"}},
    {"\u00B0K", {"kelvin", "kelvin"}},
    {"KB", {"kilobyte", "kilobytes"}},
    {"MB", {"megabyte", "megabytes"}},
    {"GB", {"gigabyte", "gigabytes"}},
    {"TB", {"terabyte", "terabytes"}},
    {"sq ft", {"square foot", "square feet"}},
    {"sq m", {"square meter", "square meters"}},
    {"sq km", {"square kilometer", "square kilometers"}},
    {"mm\u00B3", {"cubic millimeter", "cubic millimeters"}},
    {"cm\u00B3", {"cubic centimeter", "cubic centimeters"}},
    {"m\u00B3", {"cubic meter", "cubic meters"}},
    {"km\u00B3", {"cubic kilometer", "cubic kilometers"}},
    {"Hz", {"hertz", "hertz"}},
    {"kHz", {"kilohertz", "kilohertz"}},
    {"MHz", {"megahertz", "megahertz"}},
    {"GHz", {"gigahertz", "gigahertz"}},
    {"psi", {"p s i", "p s i"}},
    {"atm", {"atmosphere", "atmospheres"}},
    {"%", {"percent", "percent"}},
}};

// Area and volume forms, looked up only after dimensions ("10x20 m2").
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> AREA_VOLUME_UNITS{{
    {"m2", "square meters"}, {"m\u00B2", "square meters"},
    {"km2", "square kilometers"}, {"km\u00B2", "square kilometers"},
    {"cm2", "square centimeters"}, {"cm\u00B2", "square centimeters"},
    {"mm2", "square millimeters"}, {"mm\u00B2", "square millimeters"},
    {"ft2", "square feet"},
    {"m3", "cubic meters"}, {"m\u00B3", "cubic meters"},
    {"km3", "cubic kilometers"}, {"km\u00B3", "cubic kilometers"},
}};

// Recognised before a unit after ASCII lower-casing ("5 million km").
inline constexpr std::array<std::string_view, 4> SCALE_WORDS{"million", "billion", "thousand", "trillion"};

// "5 km", "25°C", "5 million km", "10x20 m2", "1.5-inch", "5 mg/ml".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::measure
