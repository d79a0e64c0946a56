#pragma once
// The French spoken number core: "quatre-vingt-dix-sept" gives 97. Values are signed 128-bit, and a
// reading that does not fit gives nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"

namespace lexwright::itn::fr::cardinal {

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 18> ONES{{
    {"zero", 0}, {"un", 1},   {"une", 1},  {"deux", 2},   {"trois", 3}, {"quatre", 4},
    {"cinq", 5}, {"six", 6},  {"sept", 7}, {"huit", 8},   {"neuf", 9},  {"dix", 10},
    {"onze", 11}, {"douze", 12}, {"treize", 13}, {"quatorze", 14}, {"quinze", 15}, {"seize", 16},
}};

// "vingt" has no row: the reading handles it, as it multiplies in "quatre-vingts".
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> TENS{{
    {"trente", 30},  {"quarante", 40}, {"cinquante", 50}, {"soixante", 60},
    {"septante", 70}, {"huitante", 80}, {"octante", 80},   {"nonante", 90},
}};

// Long scale; "mille" has no plural.
inline constexpr std::array<std::pair<std::string_view, int128>, 13> SCALES{{
    {"cent", 100},
    {"cents", 100},
    {"mille", 1000},
    {"million", 1000000},
    {"millions", 1000000},
    {"milliard", 1000000000},
    {"milliards", 1000000000},
    {"billion", 1000000000000},
    {"billions", 1000000000000},
    {"billiard", 1000000000000000},
    {"billiards", 1000000000000000},
    {"trillion", 1000000000000000000},
    {"trillions", 1000000000000000000},
}};

// The value of lower-case French number words ("vingt et un", "dix-huit"); never 0.
std::optional<int128> words_to_number(std::string_view text);

// True for a word of which words_to_number reads every piece between hyphens; a text holding any
// other word reads as nothing.
bool is_reading_word(std::string_view word);

// The cardinal rule: the token's number in digits ("moins cinq" gives "-5"), or nothing. Single
// digits stay words.
std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::fr::cardinal
