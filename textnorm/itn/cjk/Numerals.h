#pragma once
// A language's table of numeral characters: the digits, the places (十, 百, 千) and the large
// units (万 and up), each with its value. The tables themselves belong to each language.

#include <cstdint>
#include <optional>
#include <span>

namespace lexwright::itn::cjk {

enum class NumeralKind { digit, place, large_unit };

struct Numeral {
    char32_t character;
    NumeralKind kind;
    std::int64_t value;
};

// The entry of `c` in `numerals`, or null when `c` is no numeral.
constexpr const Numeral* find_numeral(std::span<const Numeral> numerals, char32_t c) {
    for (const Numeral& n : numerals)
        if (n.character == c) return &n;
    return nullptr;
}

// The value of `c` when it is a digit of `numerals`.
constexpr std::optional<int> digit_value(std::span<const Numeral> numerals, char32_t c) {
    const Numeral* n = find_numeral(numerals, c);
    if (!n || n->kind != NumeralKind::digit) return std::nullopt;
    return static_cast<int>(n->value);
}

// True when `c` is a place of `numerals` (十, 百, 千).
constexpr bool is_place(std::span<const Numeral> numerals, char32_t c) {
    const Numeral* n = find_numeral(numerals, c);
    return n && n->kind == NumeralKind::place;
}

}  // namespace lexwright::itn::cjk
