#pragma once
// The Spanish spoken number core: "mil novecientos noventa y nueve" gives 1999. Only the accented
// forms are known ("dieciséis", "millón"). Values are signed 128-bit, and a reading that does not
// fit gives nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"

namespace lexwright::itn::es::cardinal {

inline constexpr std::array<std::pair<std::string_view, int128>, 34> ONES{{
    {"cero", 0},         {"uno", 1},          {"un", 1},            {"una", 1},          {"dos", 2},
    {"tres", 3},         {"cuatro", 4},       {"cinco", 5},         {"seis", 6},         {"siete", 7},
    {"ocho", 8},         {"nueve", 9},        {"diez", 10},         {"once", 11},        {"doce", 12},
    {"trece", 13},       {"catorce", 14},     {"quince", 15},       {"dieciséis", 16},   {"diecisiete", 17},
    {"dieciocho", 18},   {"diecinueve", 19},  {"veinte", 20},       {"veintiún", 21},    {"veintiuno", 21},
    {"veintiuna", 21},   {"veintidós", 22},   {"veintitrés", 23},   {"veinticuatro", 24}, {"veinticinco", 25},
    {"veintiséis", 26},  {"veintisiete", 27}, {"veintiocho", 28},   {"veintinueve", 29},
}};

inline constexpr std::array<std::pair<std::string_view, int128>, 7> TENS{{
    {"treinta", 30}, {"cuarenta", 40}, {"cincuenta", 50}, {"sesenta", 60},
    {"setenta", 70}, {"ochenta", 80},  {"noventa", 90},
}};

inline constexpr std::array<std::pair<std::string_view, int128>, 18> HUNDREDS{{
    {"cien", 100},          {"ciento", 100},        {"doscientos", 200},    {"doscientas", 200},
    {"trescientos", 300},   {"trescientas", 300},   {"cuatrocientos", 400}, {"cuatrocientas", 400},
    {"quinientos", 500},    {"quinientas", 500},    {"seiscientos", 600},   {"seiscientas", 600},
    {"setecientos", 700},   {"setecientas", 700},   {"ochocientos", 800},   {"ochocientas", 800},
    {"novecientos", 900},   {"novecientas", 900},
}};

// Long scale.
inline constexpr std::array<std::pair<std::string_view, int128>, 11> SCALES{{
    {"mil", 1000},
    {"millón", 1000000},
    {"millones", 1000000},
    {"millardo", 1000000000},
    {"millardos", 1000000000},
    {"billón", 1000000000000},
    {"billones", 1000000000000},
    {"trillón", 1000000000000000000},
    {"trillones", 1000000000000000000},
    {"cuatrillón", int128(1000000000000000000) * 1000000},
    {"cuatrillones", int128(1000000000000000000) * 1000000},
}};

// Small numbers the cardinal rule leaves as words ("un" is not among them).
inline constexpr std::array<std::string_view, 11> PASSTHROUGH{
    "cero", "uno", "una", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"};

// The value of lower-case Spanish number words, read additively ("ciento y uno" is 101); 0 only for
// "cero" itself.
std::optional<int128> words_to_number(std::string_view text);

// True for every word that words_to_number reads; a text holding any other word reads as nothing.
bool is_reading_word(std::string_view word);

// 0 to 9 for the digit words "cero", "un", "uno", "una" and "dos" to "nueve".
std::optional<int> word_to_digit(std::string_view word);

// The cardinal rule: a spoken cardinal, negative number ("menos cinco") or range ("entre cinco y
// diez") in digits, or nothing.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::cardinal
