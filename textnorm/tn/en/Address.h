#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::address {

// Street suffixes, looked up with the word lower-cased; full words such as "street" are not keys.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 16> SUFFIX{{
    {"st", "Street"}, {"ave", "Avenue"}, {"blvd", "Boulevard"}, {"rd", "Road"}, {"dr", "Drive"},
    {"ln", "Lane"}, {"ct", "Court"}, {"pl", "Place"}, {"ter", "Terrace"}, {"cir", "Circle"},
    {"way", "Way"}, {"pkwy", "Parkway"}, {"hwy", "Highway"}, {"expy", "Expressway"},
    {"sq", "Square"}, {"trl", "Trail"},
}};

// Looked up as written (capitals only).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> DIRECTIONAL{{
    {"N", "North"}, {"S", "South"}, {"E", "East"}, {"W", "West"},
    {"NE", "Northeast"}, {"NW", "Northwest"}, {"SE", "Southeast"}, {"SW", "Southwest"},
}};

// The fifty states' postal codes, looked up as written.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 50> STATE{{
    {"AL", "Alabama"}, {"AK", "Alaska"}, {"AZ", "Arizona"}, {"AR", "Arkansas"}, {"CA", "California"},
    {"CO", "Colorado"}, {"CT", "Connecticut"}, {"DE", "Delaware"}, {"FL", "Florida"}, {"GA", "Georgia"},
    {"HI", "Hawaii"}, {"ID", "Idaho"}, {"IL", "Illinois"}, {"IN", "Indiana"}, {"IA", "Iowa"},
    {"KS", "Kansas"}, {"KY", "Kentucky"}, {"LA", "Louisiana"}, {"ME", "Maine"}, {"MD", "Maryland"},
    {"MA", "Massachusetts"}, {"MI", "Michigan"}, {"MN", "Minnesota"}, {"MS", "Mississippi"},
    {"MO", "Missouri"}, {"MT", "Montana"}, {"NE", "Nebraska"}, {"NV", "Nevada"},
    {"NH", "New Hampshire"}, {"NJ", "New Jersey"}, {"NM", "New Mexico"}, {"NY", "New York"},
    {"NC", "North Carolina"}, {"ND", "North Dakota"}, {"OH", "Ohio"}, {"OK", "Oklahoma"},
    {"OR", "Oregon"}, {"PA", "Pennsylvania"}, {"RI", "Rhode Island"}, {"SC", "South Carolina"},
    {"SD", "South Dakota"}, {"TN", "Tennessee"}, {"TX", "Texas"}, {"UT", "Utah"}, {"VT", "Vermont"},
    {"VA", "Virginia"}, {"WA", "Washington"}, {"WV", "West Virginia"}, {"WI", "Wisconsin"},
    {"WY", "Wyoming"},
}};

// Suffixes that stand after a street's name in running text, each read as its suffix word in lower
// case ("Main St." is "Main street", "5th St" "fifth street"). Before a capitalised name the first
// two are titles ("St. Louis", "Dr. Jones"): the next word decides first.
inline constexpr std::array<std::string_view, 3> STREET_ABBREVIATIONS{"St", "Dr", "Rd"};
inline constexpr std::array<std::string_view, 2> TITLES_BEFORE_NAMES{"St", "Dr"};

// "123 N Main St, Springfield, IL 62704": a United States street address, whole. A full stop
// after a last suffix belongs to it ("123 Main St.").
std::optional<std::string> parse(std::string_view text);

// A capitalised word or an ordinal and a street abbreviation, its full stop optional: "Main St."
// gives "Main street", "5th St" "fifth street".
std::optional<std::string> parse_street(std::string_view text);

// True for a word of an ASCII capital and one or more small letters ("Main", "Louis").
bool is_capitalised_name(std::string_view word);

}  // namespace lexwright::tn::en::address
