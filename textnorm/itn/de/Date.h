#pragma once
// German spoken dates: "dritter märz zweitausendvierundzwanzig" gives "3. Mär. 2024", "juni
// zweitausend" gives "Jun. 2000", "neunzehnhundert achtziger" gives "1900 achtziger".

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"

namespace lexwright::itn::de::date {

// Searched in this order: the first name found anywhere in the text is the month.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MONTHS{{
    {"januar", "Jan."},  {"februar", "Feb."},  {"märz", "Mär."},      {"april", "Apr."},
    {"mai", "Mai"},      {"juni", "Jun."},     {"juli", "Jul."},      {"august", "Aug."},
    {"september", "Sep."}, {"oktober", "Okt."}, {"november", "Nov."}, {"dezember", "Dez."},
}};

inline constexpr std::array<std::string_view, 8> DECADE_WORDS{
    "achtziger", "siebziger", "sechziger", "fünfziger", "vierziger", "dreißiger", "zwanziger", "neunziger"};

// Endings of a day ordinal, longest first within each length so "ster" wins over "ter".
inline constexpr std::array<std::string_view, 10> DAY_ENDINGS{
    "ster", "sten", "stem", "stes", "ste", "ter", "ten", "tem", "tes", "te"};

// Stems of ordinals that are no cardinal word as they stand.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> DAY_STEMS{{
    {"er", "eins"}, {"ach", "acht"}, {"drit", "drei"}, {"sieb", "sieben"}, {"sech", "sechs"},
}};

// The value of one spoken ordinal day word ("erster" is 1, "einunddreißigsten" 31), or nothing.
std::optional<int128> parse_day_ordinal(std::string_view word);

// A spoken year: one number from 1000 to 9999, or a century and a year of it ("neunzehn neunzig",
// "neunzehnhundertneunzig"), or nothing.
std::optional<int128> parse_year(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::de::date
