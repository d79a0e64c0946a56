#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/tn/common/Regnal.h"

namespace lexwright::tn::es::ordinal {

struct OrdinalWord {
    std::string_view masculine;
    std::string_view feminine;
};

// 1 to 20; from 21 on an ordinal is read as its cardinal.
inline constexpr std::array<OrdinalWord, 20> ORDINALS{{
    {"primero", "primera"},
    {"segundo", "segunda"},
    {"tercero", "tercera"},
    {"cuarto", "cuarta"},
    {"quinto", "quinta"},
    {"sexto", "sexta"},
    {"septimo", "septima"},
    {"octavo", "octava"},
    {"noveno", "novena"},
    {"decimo", "decima"},
    {"undecimo", "undecima"},
    {"duodecimo", "duodecima"},
    {"decimotercero", "decimotercera"},
    {"decimocuarto", "decimocuarta"},
    {"decimoquinto", "decimoquinta"},
    {"decimosexto", "decimosexta"},
    {"decimoseptimo", "decimoseptima"},
    {"decimoctavo", "decimoctava"},
    {"decimonoveno", "decimonovena"},
    {"vigesimo", "vigesima"},
}};

// Monarchs and popes, whose roman numeral is read as their ordinal up to ten ("Felipe VI"
// "felipe sexto") and as the cardinal above ("Alfonso XIII" "alfonso trece"); a queen's ordinal
// is feminine ("Isabel II" "isabel segunda").
inline constexpr std::array<RegnalName, 34> REGNAL_NAMES{{
    {"Felipe"},     {"Alfonso"},   {"Carlos"},    {"Fernando"},  {"Enrique"},   {"Juan"},
    {"Juan Pablo"}, {"Juan Carlos"}, {"Pablo"},     {"P\u00EDo"}, {"Benedicto"}, {"Gregorio"},  {"Le\u00F3n"},
    {"Luis"},       {"Pedro"},     {"Jaime"},     {"Sancho"},    {"Francisco"}, {"Clemente"},
    {"Inocencio"},  {"Urbano"},    {"Alejandro"}, {"Eduardo"},   {"Jorge"},     {"Guillermo"},
    {"Federico"},   {"Ramiro"},    {"Ricardo"},   {"Amadeo"},    {"Isabel", true}, {"Juana", true},
    {"Mar\u00EDa", true}, {"Catalina", true}, {"Leonor", true},
}};

// The words of a monarch's numeral of `value` (1 to kLargestRegnal).
std::string regnal_words(std::uint32_t value, bool feminine);

// The words before a century's roman numeral, which is read as its cardinal ("siglo XXI" "siglo
// veintiuno").
inline constexpr std::array<std::string_view, 2> CENTURY_WORDS{"siglo", "Siglo"};

// "1o", "1a", "2.o", "3.a", "1er", "1.er", "4os", "5as": digits and a gender ending in lower case.
// A roman numeral I to XXXIX after a monarch's name or a century's word (above).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::ordinal
