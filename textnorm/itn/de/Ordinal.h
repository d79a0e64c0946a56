#pragma once
// German spoken ordinals: "zwanzigste" gives "20.", "der dreizehnte" gives "der 13."; the ordinals
// below ten stay words ("erste").

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::de::ordinal {

inline constexpr std::array<std::string_view, 40> SMALL_ORDINALS{
    "nullte",   "nullter",   "nulltem",   "nulltes",   "erste",    "erster",    "erstem",    "erstes",
    "zweite",   "zweiter",   "zweitem",   "zweites",   "dritte",   "dritter",   "drittem",   "drittes",
    "vierte",   "vierter",   "viertem",   "viertes",   "fünfte",   "fünfter",   "fünftem",   "fünftes",
    "sechste",  "sechster",  "sechstem",  "sechstes",  "siebte",   "siebter",   "siebtem",   "siebtes",
    "achte",    "achter",    "achtem",    "achtes",    "neunte",   "neunter",   "neuntem",   "neuntes"};

// Articles and contractions kept in front of the written ordinal.
inline constexpr std::array<std::string_view, 11> LEADING_WORDS{
    "dem", "der", "des", "die", "das", "den", "am", "im", "vom", "zum", "beim"};

// Tried in this order; "sten" and "ten" are not among them.
inline constexpr std::array<std::string_view, 8> ENDINGS{"stem", "stes", "ster", "ste", "tem", "tes", "ter", "te"};

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::de::ordinal
