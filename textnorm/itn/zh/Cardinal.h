#pragma once
// The Mandarin numeral core: Chinese numerals, as a recogniser writes spoken Mandarin numbers, in
// Arabic digits ("一千零五十" is 1050). The formal and traditional forms count as the everyday ones.
// Values are below 10^16 and travel as signed 64-bit integers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/cjk/Numerals.h"

namespace lexwright::itn::zh::cardinal {

using cjk::Numeral;
using cjk::NumeralKind;

inline constexpr std::array<Numeral, 35> NUMERALS{{
    {U'零', NumeralKind::digit, 0},        {U'〇', NumeralKind::digit, 0},
    {U'一', NumeralKind::digit, 1},        {U'壹', NumeralKind::digit, 1},
    {U'二', NumeralKind::digit, 2},        {U'两', NumeralKind::digit, 2},
    {U'兩', NumeralKind::digit, 2},        {U'贰', NumeralKind::digit, 2},
    {U'貳', NumeralKind::digit, 2},        {U'三', NumeralKind::digit, 3},
    {U'叁', NumeralKind::digit, 3},        {U'參', NumeralKind::digit, 3},
    {U'四', NumeralKind::digit, 4},        {U'肆', NumeralKind::digit, 4},
    {U'五', NumeralKind::digit, 5},        {U'伍', NumeralKind::digit, 5},
    {U'六', NumeralKind::digit, 6},        {U'陆', NumeralKind::digit, 6},
    {U'陸', NumeralKind::digit, 6},        {U'七', NumeralKind::digit, 7},
    {U'柒', NumeralKind::digit, 7},        {U'八', NumeralKind::digit, 8},
    {U'捌', NumeralKind::digit, 8},        {U'九', NumeralKind::digit, 9},
    {U'玖', NumeralKind::digit, 9},        {U'十', NumeralKind::place, 10},
    {U'拾', NumeralKind::place, 10},       {U'百', NumeralKind::place, 100},
    {U'佰', NumeralKind::place, 100},      {U'千', NumeralKind::place, 1000},
    {U'仟', NumeralKind::place, 1000},     {U'万', NumeralKind::large_unit, 10000},
    {U'萬', NumeralKind::large_unit, 10000}, {U'亿', NumeralKind::large_unit, 100000000},
    {U'億', NumeralKind::large_unit, 100000000},
}};

// Ordinary words whose numeral characters stay as they are in running text ("一起" is "together",
// "千万" is "by all means").
inline constexpr std::array<std::u32string_view, 11> ORDINARY_WORDS{
    U"一起", U"一样", U"一些", U"一下", U"一直", U"一定", U"统一", U"唯一", U"万一", U"千万", U"十分"};

bool is_zh_numeral(char32_t c);
std::optional<int> zh_digit_value(char32_t c);

// The value (0 to 9999) of a section without large units, read as the numerals stand: a digit right
// after a place counts as units ("一千五" is 1005 here).
std::optional<std::int64_t> zh_section_to_number(std::u32string_view section);

// The value of a whole numeral string. A string that ends in 百, 千, 万 or 亿 and one digit reads
// that digit as the next lower place, as speakers mean it: 一千五 is 1500, 五万三 is 53000.
std::optional<std::int64_t> zh_to_number(std::string_view text);

std::string format_with_commas(std::int64_t n);

// The written form inside running text: 一千二百 gives "1,200", 五万 gives "5万".
std::optional<std::string> format_zh_cardinal(std::string_view text);

// The written form after the ordinal marker: digits without grouping, 一千二百万 gives "1200万".
std::optional<std::string> format_zh_ordinal(std::string_view text);

// The value in plain digits.
std::optional<std::string> format_zh_money(std::string_view text);

// The text with every run of numeral characters in its written form; runs without a value and the
// ordinary words stay as they are.
std::string replace_zh_numbers(std::string_view text);

}  // namespace lexwright::itn::zh::cardinal
