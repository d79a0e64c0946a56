#pragma once
// The Japanese numeral core: kanji numerals, as a recogniser writes spoken Japanese numbers, in
// Arabic digits ("二千三百四十五" is 2345). There is no filler digit: "三百五" is 305. Values are
// below 10^16.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/cjk/Numerals.h"

namespace lexwright::itn::ja::cardinal {

using cjk::Numeral;
using cjk::NumeralKind;

inline constexpr std::array<Numeral, 17> NUMERALS{{
    {U'〇', NumeralKind::digit, 0},       {U'零', NumeralKind::digit, 0},
    {U'一', NumeralKind::digit, 1},       {U'二', NumeralKind::digit, 2},
    {U'三', NumeralKind::digit, 3},       {U'四', NumeralKind::digit, 4},
    {U'五', NumeralKind::digit, 5},       {U'六', NumeralKind::digit, 6},
    {U'七', NumeralKind::digit, 7},       {U'八', NumeralKind::digit, 8},
    {U'九', NumeralKind::digit, 9},       {U'十', NumeralKind::place, 10},
    {U'百', NumeralKind::place, 100},     {U'千', NumeralKind::place, 1000},
    {U'万', NumeralKind::large_unit, 10000}, {U'億', NumeralKind::large_unit, 100000000},
    {U'兆', NumeralKind::large_unit, 1000000000000},
}};

// Ordinary words whose numeral characters stay as they are in running text ("一緒" is "together").
inline constexpr std::array<std::u32string_view, 4> ORDINARY_WORDS{U"十分", U"一緒", U"一番", U"万一"};

bool is_kanji_numeral(char32_t c);
std::optional<int> kanji_digit_value(char32_t c);

// The value (0 to 9999) of a section without large units.
std::optional<std::uint64_t> kanji_section_to_number(std::u32string_view section);

// The value of a whole numeral string, or nothing.
std::optional<std::uint64_t> kanji_to_number(std::string_view text);

std::string format_with_commas(std::int64_t n);

// The text with every run of numeral characters that has a value written with thousands
// separators; other runs and the ordinary words stay as they are.
std::string replace_kanji_numbers(std::string_view text);

// Where the numeral run at the end of the characters starts (their size when the last is no
// numeral), and where the run at their start ends.
std::size_t trailing_numeral_run(std::u32string_view chars);
std::size_t leading_numeral_run(std::u32string_view chars);

}  // namespace lexwright::itn::ja::cardinal
