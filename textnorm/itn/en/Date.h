#pragma once
// English spoken dates, years, decades, eras and quarters: "january first twenty twenty" gives
// "january 1 2020", "the fifth of May" gives "May 5", "nineteen nineties" gives "1990s", "first
// quarter of twenty twenty" gives "Q1 2020". A month keeps the capitals it was spoken in.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::date {

inline constexpr std::array<std::string_view, 12> MONTHS{
    "january", "february", "march", "april", "may", "june",
    "july", "august", "september", "october", "november", "december"};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> QUARTERS{{
    {"first quarter of ", "Q1"}, {"second quarter of ", "Q2"}, {"third quarter of ", "Q3"}, {"fourth quarter of ", "Q4"},
}};

// Era endings; the written era is the ending without blanks, in capitals.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ERAS{{
    {" b c", "BC"}, {" bc", "BC"}, {" a d", "AD"}, {" ad", "AD"},
}};

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> DECADES{{
    {"twenties", 20}, {"thirties", 30}, {"forties", 40}, {"fifties", 50},
    {"sixties", 60},  {"seventies", 70}, {"eighties", 80}, {"nineties", 90},
}};

// The century before a decade word ("nineteen nineties").
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 12> DECADE_CENTURIES{{
    {"ten", 10},       {"eleven", 11},   {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15},
    {"sixteen", 16},   {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},   {"twenty one", 21},
}};

// The first word of a year spoken in two halves ("nineteen ninety").
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 10> YEAR_CENTURIES{{
    {"eleven", 1100},  {"twelve", 1200},   {"thirteen", 1300}, {"fourteen", 1400}, {"fifteen", 1500},
    {"sixteen", 1600}, {"seventeen", 1700}, {"eighteen", 1800}, {"nineteen", 1900}, {"twenty", 2000},
}};

bool month_name(std::string_view word);

// A spoken year: "nineteen ninety", "twenty oh five", "two thousand and five".
std::optional<std::int64_t> words_to_year(std::string_view text);

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::en::date
