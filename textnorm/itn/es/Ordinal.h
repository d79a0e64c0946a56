/*
 * Turns spoken ordinals into digits with an indicator, driven by three word tables. parse returns
 * a lone PASSTHROUGH word as a word, writes a lone ORDINALS word straight from its row, and
 * otherwise adds up two or more words, each of which must fit in the place left by the one before.
 * The last word's form picks the indicator for the whole number.
 */
#pragma once
// Spanish spoken ordinals: "vigésimo primero" gives "21.º", "décima" gives "10.ª", "trigésimo
// tercer" gives "33.ᵉʳ". The ordinal words have tables of their own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::es::ordinal {

enum class Form { masculine, feminine, shortened };

struct OrdinalWord {
    std::string_view first;  // the word; named so that the word tables' helpers read it
    // Also decides what may follow: 100 leaves room for values below 100, a multiple of ten for
    // values below 10, and 11 or 22 for nothing.
    std::int64_t value;
    Form form;
};

// Words the rule leaves as words.
inline constexpr std::array<std::string_view, 20> PASSTHROUGH{
    "primero", "primera", "primer", "segundo", "segunda", "tercero", "tercera", "tercer", "cuarto", "cuarta",
    "quinto",  "quinta",  "sexto",  "sexta",   "séptimo", "séptima", "octavo", "octava", "noveno", "novena"};

// A word listed here is written even when it stands alone, so a word that should stay a word must
// not be added.
inline constexpr std::array<OrdinalWord, 32> ORDINALS{{
    {"décimo", 10, Form::masculine},          {"décima", 10, Form::feminine},
    {"undécimo", 11, Form::masculine},        {"undécima", 11, Form::feminine},
    {"decimoprimero", 11, Form::masculine},   {"decimoprimera", 11, Form::feminine},
    {"decimoprimer", 11, Form::shortened},    {"duodécimo", 12, Form::masculine},
    {"duodécima", 12, Form::feminine},        {"decimotercero", 13, Form::masculine},
    {"decimotercera", 13, Form::feminine},    {"decimocuarto", 14, Form::masculine},
    {"decimoquinto", 15, Form::masculine},    {"decimosexto", 16, Form::masculine},
    {"decimoséptimo", 17, Form::masculine},   {"decimoctavo", 18, Form::masculine},
    {"decimonoveno", 19, Form::masculine},    {"vigésimo", 20, Form::masculine},
    {"vigésima", 20, Form::feminine},         {"vigesimosegundo", 22, Form::masculine},
    {"vigesimosegunda", 22, Form::feminine},  {"vigesimoctavo", 28, Form::masculine},
    {"trigésimo", 30, Form::masculine},       {"trigésima", 30, Form::feminine},
    {"cuadragésimo", 40, Form::masculine},    {"quincuagésimo", 50, Form::masculine},
    {"sexagésimo", 60, Form::masculine},      {"septuagésimo", 70, Form::masculine},
    {"octogésimo", 80, Form::masculine},      {"nonagésimo", 90, Form::masculine},
    {"centésimo", 100, Form::masculine},      {"centésima", 100, Form::feminine},
}};

// Read only as part of a longer ordinal: "primero" alone stays a word through PASSTHROUGH, while
// "vigésimo primero" adds 20 and 1. For "undécimo" and "undécima", which are in both tables, the
// ORDINALS row is the one used.
inline constexpr std::array<OrdinalWord, 22> ORDINAL_UNITS{{
    {"primero", 1, Form::masculine}, {"primera", 1, Form::feminine},  {"primer", 1, Form::shortened},
    {"segundo", 2, Form::masculine}, {"segunda", 2, Form::feminine},  {"tercero", 3, Form::masculine},
    {"tercera", 3, Form::feminine},  {"tercer", 3, Form::shortened},  {"cuarto", 4, Form::masculine},
    {"cuarta", 4, Form::feminine},   {"quinto", 5, Form::masculine},  {"quinta", 5, Form::feminine},
    {"sexto", 6, Form::masculine},   {"sexta", 6, Form::feminine},    {"séptimo", 7, Form::masculine},
    {"séptima", 7, Form::feminine},  {"octavo", 8, Form::masculine},  {"octava", 8, Form::feminine},
    {"noveno", 9, Form::masculine},  {"novena", 9, Form::feminine},   {"undécimo", 11, Form::masculine},
    {"undécima", 11, Form::feminine},
}};

// ".º", ".ª" or ".ᵉʳ".
std::string_view indicator(Form form);

// An opening "(...)" is kept in front, so "(a) décimo" gives "(a) 10.º". Words out of order give
// nullopt: after "primero" the room is 1, and "vigésimo" does not fit.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::ordinal
