#pragma once
// Spanish spoken decimals: "tres coma catorce" gives "3,14", "dos punto cinco" gives "2.5", "punto
// cinco" gives ".5", "dos coma cinco millones" gives "2,5 millones". The spoken mark decides the
// written one: "coma" a comma, "punto" a full stop.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/itn/es/Cardinal.h"

namespace lexwright::itn::es::decimal {

// Scale words at the end of a number, in the order tried ("mil" is none).
inline constexpr std::array<std::string_view, 10> SCALE_WORDS{
    "millón", "millones", "millardo", "millardos", "billón", "billones",
    "cuatrillón", "cuatrillones", "trillón", "trillones"};

// The tens from thirty on, as the number core has them.
inline constexpr const auto& TENS_MAP = cardinal::TENS;

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 11> UNIT_WORDS{{
    {"un", 1}, {"uno", 1}, {"una", 1}, {"dos", 2}, {"tres", 3}, {"cuatro", 4},
    {"cinco", 5}, {"seis", 6}, {"siete", 7}, {"ocho", 8}, {"nueve", 9},
}};

// 0 to 29 ("veintiuna" is none).
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 33> SMALL_NUMBER_WORDS{{
    {"cero", 0},       {"un", 1},          {"uno", 1},          {"una", 1},          {"dos", 2},
    {"tres", 3},       {"cuatro", 4},      {"cinco", 5},        {"seis", 6},         {"siete", 7},
    {"ocho", 8},       {"nueve", 9},       {"diez", 10},        {"once", 11},        {"doce", 12},
    {"trece", 13},     {"catorce", 14},    {"quince", 15},      {"dieciséis", 16},   {"diecisiete", 17},
    {"dieciocho", 18}, {"diecinueve", 19}, {"veinte", 20},      {"veintiún", 21},    {"veintiuno", 21},
    {"veintidós", 22}, {"veintitrés", 23}, {"veinticuatro", 24}, {"veinticinco", 25}, {"veintiséis", 26},
    {"veintisiete", 27}, {"veintiocho", 28}, {"veintinueve", 29},
}};

struct ScaleSplit {
    std::string_view text;
    std::optional<std::string_view> scale;
};

// The trimmed text without a final scale word (when it is at least 7 bytes long), and that word.
ScaleSplit split_scale_suffix(std::string_view text);

// The digits spoken after a decimal mark, group by group: "catorce quince" gives "1415",
// "treinta y dos" gives "32".
std::optional<std::string> fraction_digits(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::decimal
