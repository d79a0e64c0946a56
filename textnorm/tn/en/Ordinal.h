#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::ordinal {

// Ordinal replacements for the last word of a cardinal; any other last word takes "th".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 32> ORDINALS{{
    {"one", "first"}, {"two", "second"}, {"three", "third"}, {"four", "fourth"}, {"five", "fifth"},
    {"six", "sixth"}, {"seven", "seventh"}, {"eight", "eighth"}, {"nine", "ninth"}, {"ten", "tenth"},
    {"eleven", "eleventh"}, {"twelve", "twelfth"}, {"thirteen", "thirteenth"}, {"fourteen", "fourteenth"},
    {"fifteen", "fifteenth"}, {"sixteen", "sixteenth"}, {"seventeen", "seventeenth"},
    {"eighteen", "eighteenth"}, {"nineteen", "nineteenth"}, {"thousand", "thousandth"},
    {"twenty", "twentieth"}, {"thirty", "thirtieth"}, {"forty", "fortieth"}, {"fifty", "fiftieth"},
    {"sixty", "sixtieth"}, {"seventy", "seventieth"}, {"eighty", "eightieth"}, {"ninety", "ninetieth"},
    {"hundred", "hundredth"}, {"million", "millionth"}, {"billion", "billionth"}, {"trillion", "trillionth"},
}};

// "1st", "22nd", "1,000th": digits with the lower-case suffix "st", "nd", "rd" or "th".
std::optional<std::string> parse(std::string_view text);

// "twenty two" gives "twenty second"; the empty text stays empty.
std::string cardinal_words_to_ordinal(std::string_view words);

std::string number_to_ordinal_words(std::int64_t n);

}  // namespace lexwright::tn::en::ordinal
