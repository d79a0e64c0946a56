#pragma once
// French spoken telephone numbers, written in pairs: "zéro six douze trente-quatre cinquante-six
// soixante-dix-huit" gives "06 12 34 56 78"; "double six" is two sixes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::telephone {

inline constexpr std::array<std::pair<std::string_view, int>, 12> DIGIT_WORDS{{
    {"zéro", 0}, {"zero", 0}, {"un", 1},   {"une", 1},  {"deux", 2}, {"trois", 3}, {"quatre", 4},
    {"cinq", 5}, {"six", 6},  {"sept", 7}, {"huit", 8}, {"neuf", 9},
}};

// The table by the length of its words, for a word asked about nearly every word of an address
// or a number.
inline constexpr RowsByLength DIGIT_ROWS(DIGIT_WORDS);

// The digit of one whole digit word, or nothing. Inline: made out of line, the optional it returns
// went through memory, and reading it back stalled longer than the search took.
constexpr std::optional<int> digit_word_value(std::string_view word) {
    if (const auto* row = DIGIT_ROWS.find(word)) return row->second;
    return std::nullopt;
}

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::fr::telephone
