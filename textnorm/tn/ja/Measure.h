#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::ja::measure {

// Japanese has one word for a unit, whatever the number.
struct UnitInfo {
    std::string_view spoken;
};

// The Japanese unit table: symbols matched exactly, case and all.
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 35> UNITS{{
    {"mm", {"mirimeetoru"}},
    {"cm", {"senchimeetoru"}},
    {"m", {"meetoru"}},
    {"km", {"kiromeetoru"}},
    {"in", {"inchi"}},
    {"ft", {"fiito"}},
    {"mi", {"mairu"}},
    {"mg", {"miriguramu"}},
    {"g", {"guramu"}},
    {"kg", {"kiroguramu"}},
    {"lb", {"pondo"}},
    {"oz", {"onsu"}},
    {"t", {"ton"}},
    {"ml", {"miririttoru"}},
    {"l", {"rittoru"}},
    {"L", {"rittoru"}},
    {"km/h", {"kiromeetoru mai ji"}},
    {"mph", {"mairu mai ji"}},
    {"m/s", {"meetoru mai byou"}},
    {"s", {"byou"}},
    {"sec", {"byou"}},
    {"min", {"fun"}},
    {"h", {"jikan"}},
    {"hr", {"jikan"}},
    {"\u00B0C", {"do"}},
    {"\u00B0F", {"do"}},
    {"KB", {"kirobaito"}},
    {"MB", {"megabaito"}},
    {"GB", {"gigabaito"}},
    {"TB", {"terabaito"}},
    {"%", {"paasento"}},
    {"Hz", {"herutsu"}},
    {"kHz", {"kiroherutsu"}},
    {"MHz", {"megaherutsu"}},
    {"GHz", {"gigaherutsu"}},
}};

// "5 km", "1.5 kg", "-3 °C", "50%", "1,000 m": a number of sign, digits and separators, then a
// unit; "," groups thousands unless it is the only mark and groups nothing ("1,5 kg").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::measure
