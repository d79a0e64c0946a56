#pragma once
// English spoken quantities with a unit: "five kilometers" gives "5 km", "two point five
// kilograms" gives "2.5 kg", "minus ten degrees celsius" gives "-10 °C", "five kilometers per
// hour" gives "5 km/h". The whole text must be the quantity.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::measure {

// Spoken suffixes and their symbols; the first suffix that ends the text wins, so a longer phrase
// stands before the shorter ones it ends with.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 90> unit_table{{
    {" kilo watt hours", "kWh"},
    {" giga watt hours", "gWh"},
    {" mega watt hours", "MWh"},
    {" watt hours", "Wh"},
    {" kilograms force", "kgf"},
    {" astronomical units", "au"},
    {" miles per hour", "mph"},
    {" kilometers per hour", "km/h"},
    {" square kilometers", "km²"},
    {" square kilometer", "km²"},
    {" square meters", "m²"},
    {" square meter", "m²"},
    {" square feet", "sq ft"},
    {" square foot", "sq ft"},
    {" square miles", "sq mi"},
    {" square mile", "sq mi"},
    {" cubic meters", "m³"},
    {" cubic meter", "m³"},
    {" cubic deci meters", "dm³"},
    {" cubic decimeters", "dm³"},
    {" peta bytes", "pb"},
    {" petabytes", "pb"},
    {" giga bytes", "gb"},
    {" gigabytes", "gb"},
    {" mega bytes", "mb"},
    {" megabytes", "mb"},
    {" kilo bytes", "kb"},
    {" kilobytes", "kb"},
    {" kilobits", "kb"},
    {" bytes", "b"},
    {" megawatts", "mW"},
    {" megawatt", "mW"},
    {" kilowatts", "kW"},
    {" kilowatt", "kW"},
    {" gigawatts", "gW"},
    {" watts", "W"},
    {" watt", "W"},
    {" horsepower", "hp"},
    {" gigabits per second", "gbps"},
    {" gigabit per second", "gbps"},
    {" megabits per second", "mbps"},
    {" megabit per second", "mbps"},
    {" degrees celsius", "°C"},
    {" degree celsius", "°C"},
    {" degrees fahrenheit", "°F"},
    {" degree fahrenheit", "°F"},
    {" kelvin", "K"},
    {" megahertz", "mhz"},
    {" kilohertz", "khz"},
    {" hertz", "hz"},
    {" milli volt", "mv"},
    {" millivolts", "mv"},
    {" volts", "v"},
    {" volt", "v"},
    {" mega siemens", "ms"},
    {" micrometers", "μm"},
    {" micrometer", "μm"},
    {" nanometers", "nm"},
    {" nanometer", "nm"},
    {" millimeters", "mm"},
    {" millimeter", "mm"},
    {" centimeters", "cm"},
    {" centimeter", "cm"},
    {" kilometers", "km"},
    {" kilometer", "km"},
    {" meters", "m"},
    {" meter", "m"},
    {" feet", "ft"},
    {" foot", "ft"},
    {" miles", "mi"},
    {" mile", "mi"},
    {" ounces", "oz"},
    {" ounce", "oz"},
    {" kilograms", "kg"},
    {" kilogram", "kg"},
    {" grams", "g"},
    {" gram", "g"},
    {" kilo liters", "kl"},
    {" milliliters", "ml"},
    {" milliliter", "ml"},
    {" liters", "l"},
    {" liter", "l"},
    {" c c", "cc"},
    {" hectares", "ha"},
    {" hectare", "ha"},
    {" hours", "h"},
    {" hour", "h"},
    {" lumens", "lm"},
    {" lumen", "lm"},
    {" percent", "%"},
}};

// Bare unit words that the table does not name as a whole.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 38> BARE_UNITS{{
    {"foot", "ft"},           {"feet", "ft"},           {"mile", "mi"},          {"miles", "mi"},
    {"hour", "h"},            {"hours", "h"},           {"gram", "g"},           {"grams", "g"},
    {"meter", "m"},           {"meters", "m"},          {"liter", "l"},          {"liters", "l"},
    {"litre", "l"},           {"litres", "l"},          {"second", "s"},         {"seconds", "s"},
    {"minute", "min"},        {"minutes", "min"},       {"hectare", "ha"},       {"hectares", "ha"},
    {"kilogram", "kg"},       {"kilograms", "kg"},      {"kilometer", "km"},     {"kilometers", "km"},
    {"decimeter", "dm"},      {"decimeters", "dm"},     {"deci meter", "dm"},    {"deci meters", "dm"},
    {"nanometer", "nm"},      {"nanometers", "nm"},     {"centimeter", "cm"},    {"centimeters", "cm"},
    {"millimeter", "mm"},     {"millimeters", "mm"},    {"micrometer", "μm"},    {"micrometers", "μm"},
    {"milliliter", "ml"},     {"milliliters", "ml"},
}};

struct Quantity {
    std::string number;  // with its sign
    std::string unit;
};

// A lower-case quantity: an optional "minus ", the number words and a unit.
std::optional<Quantity> parse_quantity(std::string_view text);

// The symbol of a bare spoken unit ("kilometers" gives "km").
std::optional<std::string> unit_symbol(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::measure
