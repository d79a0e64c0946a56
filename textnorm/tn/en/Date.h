#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::date {

// Month keys, looked up after trailing dots are removed and the text is lower-cased.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 24> MONTH_KEYS{{
    {"jan", "january"}, {"january", "january"}, {"feb", "february"}, {"february", "february"},
    {"mar", "march"}, {"march", "march"}, {"apr", "april"}, {"april", "april"}, {"may", "may"},
    {"jun", "june"}, {"june", "june"}, {"jul", "july"}, {"july", "july"}, {"aug", "august"},
    {"august", "august"}, {"sep", "september"}, {"sept", "september"}, {"september", "september"},
    {"oct", "october"}, {"october", "october"}, {"nov", "november"}, {"november", "november"},
    {"dec", "december"}, {"december", "december"},
}};

// Month names by number, 1 to 12.
inline constexpr std::array<std::string_view, 12> MONTH_NAMES{
    "january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
    "november", "december"};

// Day ordinals, 1 to 31.
inline constexpr std::array<std::string_view, 31> DAY_ORDINALS{
    "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth",
    "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth",
    "eighteenth", "nineteenth", "twentieth", "twenty first", "twenty second", "twenty third",
    "twenty fourth", "twenty fifth", "twenty sixth", "twenty seventh", "twenty eighth",
    "twenty ninth", "thirtieth", "thirty first"};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> DECADE_PLURALS{{
    {"ten", "tens"}, {"twenty", "twenties"}, {"thirty", "thirties"}, {"forty", "forties"},
    {"fifty", "fifties"}, {"sixty", "sixties"}, {"seventy", "seventies"}, {"eighty", "eighties"},
    {"ninety", "nineties"}, {"hundred", "hundreds"}, {"thousand", "thousands"},
}};

inline constexpr std::array<std::string_view, 2> ERAS{"AD", "BC"};

// A year as spoken: "nineteen eighty four", "two thousand five", "nineteen oh five".
std::string verbalize_year(std::uint32_t year);

// Decades, word dates, numeric dates, quarters, eras and plain four-digit years.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::date
