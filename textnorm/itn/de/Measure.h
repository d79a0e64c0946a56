#pragma once
// German spoken measures: "fünf kilometer" gives "5 km", "fünfzig kilometer pro stunde" gives
// "50 km/h", "fünf pro stunde" gives "5 /h", "minus zehn meter" gives "-10 m".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::measure {

// The first unit whose name ends the text is taken, so a longer name comes before one that ends it.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 26> SPOKEN_UNITS{{
    {"kilowattstunden", "kwh"}, {"kilowattstunde", "kwh"}, {"mikrometer", "\u03BCm"}, {"millimeter", "mm"},
    {"zentimeter", "cm"},       {"kilometer", "km"},       {"millivolt", "mv"},       {"milliliter", "ml"},
    {"kilogramm", "kg"},        {"milligramm", "mg"},      {"meter", "m"},            {"gramm", "g"},
    {"tonnen", "t"},            {"tonne", "t"},            {"liter", "l"},            {"stunden", "h"},
    {"stunde", "h"},            {"minuten", "min"},        {"minute", "min"},         {"sekunden", "s"},
    {"sekunde", "s"},           {"hertz", "hz"},           {"volt", "v"},             {"watt", "w"},
    {"fuß", "ft"},              {"fuss", "ft"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> AREA_VOLUME_UNITS{{
    {"quadrat kilometer", "km\u00B2"}, {"quadrat meter", "m\u00B2"},
    {"kubik zentimeter", "cm\u00B3"},  {"kubik meter", "m\u00B3"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SPEED_UNITS{{
    {"kilometer pro stunde", "km/h"}, {"meter pro sekunde", "m/s"},
}};

// Scale words kept as words behind the number ("5 millionen t").
inline constexpr std::array<std::string_view, 4> SCALE_WORDS{"millionen", "million", "milliarden", "milliarde"};

// The written number in front of a unit: a fraction, a decimal with "komma", a number with a scale
// word, or a whole number; nothing otherwise.
std::optional<std::string> parse_measure_number(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::de::measure
