#pragma once
// French spoken measures: "cinq kilomètres" gives "5 km", "cent kilomètres par heure" gives
// "100 km/h", "moins dix degrés celsius" gives "-10 °C", "cinq par seconde" gives "5 /s".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::measure {

// Every key begins with a blank, so it matches the end of the text on a whole word only.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> PER_UNITS{{
    {" par kilomètre carré", "/km\u00B2"}, {" par mètre carré", "/m\u00B2"}, {" par mètre cube", "/m\u00B3"},
    {" par kilomètre", "/km"},             {" par mètre", "/m"},             {" par seconde", "/s"},
    {" par heure", "/h"},                  {" par minute", "/min"},          {" par litre", "/l"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> SPEED_UNITS{{
    {" kilomètres par heure", "km/h"}, {" kilomètre par heure", "km/h"}, {" kilomètres heure", "km/h"},
    {" kilomètre heure", "km/h"},      {" mètres par seconde", "m/s"},   {" mètre par seconde", "m/s"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> AREA_VOLUME_UNITS{{
    {" kilomètres carrés", "km\u00B2"},  {" kilomètre carré", "km\u00B2"}, {" mètres carrés", "m\u00B2"},
    {" mètre carré", "m\u00B2"},         {" centimètres carrés", "cm\u00B2"}, {" centimètre carré", "cm\u00B2"},
    {" mètres cubes", "m\u00B3"},        {" mètre cube", "m\u00B3"},       {" centimètres cubes", "cm\u00B3"},
    {" centimètre cube", "cm\u00B3"},
}};

// Tried in this order: "degrés celsius" before "degrés".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 42> UNITS{{
    {" kilomètres", "km"},       {" kilomètre", "km"},       {" mètres", "m"},            {" mètre", "m"},
    {" centimètres", "cm"},      {" centimètre", "cm"},      {" millimètres", "mm"},      {" millimètre", "mm"},
    {" micromètres", "\u00B5m"}, {" micromètre", "\u00B5m"}, {" kilogrammes", "kg"},      {" kilogramme", "kg"},
    {" grammes", "g"},           {" gramme", "g"},           {" tonnes", "t"},            {" tonne", "t"},
    {" litres", "l"},            {" litre", "l"},            {" millilitres", "ml"},      {" millilitre", "ml"},
    {" heures", "h"},            {" heure", "h"},            {" minutes", "min"},         {" minute", "min"},
    {" secondes", "s"},          {" seconde", "s"},          {" degrés celsius", "\u00B0C"}, {" degré celsius", "\u00B0C"},
    {" degrés", "\u00B0"},       {" degré", "\u00B0"},       {" gigaoctets", "Go"},       {" gigaoctet", "Go"},
    {" mégaoctets", "Mo"},       {" mégaoctet", "Mo"},       {" kilooctets", "Ko"},       {" kilooctet", "Ko"},
    {" kilowatts", "kW"},        {" kilowatt", "kW"},        {" watts", "W"},             {" watt", "W"},
    {" pourcent", "%"},          {" pour cent", "%"},
}};

// The written number in front of a unit: "zéro" is 0, a decimal with "virgule" as the decimal
// rule writes it, a whole number in digits grouped by three from 1 000 on; nothing otherwise.
std::optional<std::string> measure_number(std::string_view phrase);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::measure
