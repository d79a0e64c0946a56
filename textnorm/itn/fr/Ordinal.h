#pragma once
// French spoken ordinals, written with raised letters: "premier" gives "1ᵉʳ", "vingt-cinquième"
// gives "25ᵉ", "dix-neuvième siècle" gives "XIXᵉ siècle".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::fr::ordinal {

// The ending of the token and the raised letters it is written with.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> SUFFIXES{{
    {"premier", "\u1D49\u02B3"},
    {"premiers", "\u1D49\u02B3\u02E2"},
    {"première", "\u02B3\u1D49"},
    {"premières", "\u02B3\u1D49\u02E2"},
    {"second", "\u1D48"},
    {"seconds", "\u1D48\u02E2"},
    {"seconde", "\u1D48\u1D49"},
    {"secondes", "\u1D48\u1D49\u02E2"},
    {"ième", "\u1D49"},
    {"ièmes", "\u1D49\u02E2"},
}};

// The order in which the endings are tried.
inline constexpr std::array<std::string_view, 10> ENDINGS{
    "premiers", "premier", "premières", "première", "seconds", "second", "secondes", "seconde", "ièmes", "ième"};

// Stems left by cutting off "ième", and the cardinal words they come from.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 21> STEMS{{
    {"quatr", "quatre"},
    {"cinqu", "cinq"},
    {"neuv", "neuf"},
    {"dix", "dix"},
    {"onz", "onze"},
    {"douz", "douze"},
    {"treiz", "treize"},
    {"quatorz", "quatorze"},
    {"quinz", "quinze"},
    {"seiz", "seize"},
    {"vingt", "vingt"},
    {"trent", "trente"},
    {"quarant", "quarante"},
    {"cinquant", "cinquante"},
    {"soixant", "soixante"},
    {"sept", "sept"},
    {"huit", "huit"},
    {"cent", "cent"},
    {"mill", "mille"},
    {"million", "million"},
    {"milliard", "milliard"},
}};

// Roman numerals of centuries, largest first.
inline constexpr std::array<std::pair<std::string_view, int>, 13> ROMAN{{
    {"M", 1000}, {"CM", 900}, {"D", 500}, {"CD", 400}, {"C", 100}, {"XC", 90}, {"L", 50},
    {"XL", 40},  {"X", 10},   {"IX", 9},  {"V", 5},    {"IV", 4},  {"I", 1},
}};

// The cardinal words of an ordinal's stem: "dix-sept" gives "dix sept", "neuv" gives "neuf";
// nothing only for an empty stem.
std::optional<std::string> ordinal_stem_to_cardinal(std::string_view stem);

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::fr::ordinal
