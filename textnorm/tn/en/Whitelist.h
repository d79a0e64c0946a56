#pragma once
// The English whitelist: abbreviations and titles with their spoken forms, tried before every
// other English rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 43> WHITELIST{{
    {"Dr.", "doctor"},
    {"Dr", "doctor"},
    {"Mrs.", "misses"},
    {"Mrs", "misses"},
    {"Mr.", "mister"},
    {"Mr", "mister"},
    {"Ms.", "miss"},
    {"Ms", "miss"},
    {"St.", "saint"},
    {"St", "saint"},
    {"Mt.", "mount"},
    {"Rd.", "road"},
    {"Prof.", "professor"},
    {"Jr.", "junior"},
    {"Sr.", "senior"},
    {"Gen.", "general"},
    {"Gov.", "governor"},
    {"Sgt.", "sergeant"},
    {"Capt.", "captain"},
    {"Lt.", "lieutenant"},
    {"Rev.", "reverend"},
    {"e.g.", "for example"},
    {"i.e.", "that is"},
    {"etc.", "et cetera"},
    {"vs.", "versus"},
    {"vs", "versus"},
    {"ft.", "feet"},
    {"in.", "inches"},
    {"oz.", "ounces"},
    {"lb.", "pounds"},
    {"lbs.", "pounds"},
    {"Ave.", "avenue"},
    {"Blvd.", "boulevard"},
    {"Dept.", "department"},
    {"Inc.", "incorporated"},
    {"Corp.", "corporation"},
    {"Ltd.", "limited"},
    {"Co.", "company"},
    {"No.", "number"},
    {"approx.", "approximately"},
    {"tv", "TV"},
    {"ssn", "SSN"},
    {"401(k)", "four oh one k"},
}};

// A key of the table, else a street's name and its abbreviation ("Main St." gives "Main street"),
// else dotted capital initials ("U.S.A." gives "USA").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::whitelist
