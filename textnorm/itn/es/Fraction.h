#pragma once
// Spanish spoken fractions: "tres cuartos" gives "3/4", "dos y tres cuartos" gives "2 3/4",
// "un cientodosavo" gives "1/102".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::es::fraction {

// Denominators, each the whole last word of the fraction; others are built with "-avo".
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 52> DENOMINATORS{{
    {"medio", 2},          {"media", 2},           {"medios", 2},         {"medias", 2},
    {"tercio", 3},         {"tercios", 3},         {"cuarto", 4},         {"cuarta", 4},
    {"cuartos", 4},        {"cuartas", 4},         {"quinto", 5},         {"quinta", 5},
    {"quintos", 5},        {"quintas", 5},         {"sexto", 6},          {"sextos", 6},
    {"séptimo", 7},        {"séptimos", 7},        {"octavo", 8},         {"octavos", 8},
    {"noveno", 9},         {"novenos", 9},         {"décimo", 10},        {"décimos", 10},
    {"onceavo", 11},       {"onceavos", 11},       {"doceavo", 12},       {"doceavos", 12},
    {"treceavo", 13},      {"treceavos", 13},      {"catorceavo", 14},    {"catorceavos", 14},
    {"quinceavo", 15},     {"quinceavos", 15},     {"dieciseisavo", 16},  {"dieciseisavos", 16},
    {"diecisieteavo", 17}, {"diecisieteavos", 17}, {"dieciochoavo", 18},  {"dieciochoavos", 18},
    {"diecinueveavo", 19}, {"diecinueveavos", 19}, {"veinteavo", 20},     {"veinteavos", 20},
    {"vigésimo", 20},      {"vigésimos", 20},      {"treintavo", 30},     {"treintavos", 30},
    {"cuarentavo", 40},    {"cuarentavos", 40},    {"cincuentavo", 50},   {"cincuentavos", 50},
}};

// The units of the hundreds denominators ("cientodosavo").
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 11> UNITS{{
    {"un", 1}, {"uno", 1}, {"una", 1}, {"dos", 2}, {"tres", 3}, {"cuatro", 4},
    {"cinco", 5}, {"seis", 6}, {"siete", 7}, {"ocho", 8}, {"nueve", 9},
}};

// Fractions written as they are spoken.
inline constexpr std::array<std::string_view, 7> KEPT_AS_SPOKEN{
    "medio", "media", "un medio", "una media", "un cuarto", "una cuarta", "un tercio"};

// 1 to 9 for a unit word, or nothing.
std::optional<std::int64_t> numerator_unit_value(std::string_view word);

// "3/4" from the numerator words and one denominator word ("tres cuartos"), or nothing.
std::optional<std::string> fraction_words_to_text(std::string_view text);

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::es::fraction
