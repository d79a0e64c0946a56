#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

// "1o", "1a", "2.o", "3.a", "1er", "1.er", "4os", "5as": digits and a gender ending in lower case.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::ordinal
