#pragma once
// The Spanish whitelist: abbreviations and titles with their spoken forms, tried before every
// other Spanish rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::es::whitelist {

// "No" alone is no key: it would turn the word that opens "No, gracias" into "numero".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 42> WHITELIST{{
    {"Dr.", "doctor"},
    {"Dr", "doctor"},
    {"Dra.", "doctora"},
    {"Dra", "doctora"},
    {"Sr.", "senor"},
    {"Sr", "senor"},
    {"Sra.", "senora"},
    {"Sra", "senora"},
    {"Srta.", "senorita"},
    {"Srta", "senorita"},
    {"Prof.", "profesor"},
    {"Prof", "profesor"},
    {"Profa.", "profesora"},
    {"Profa", "profesora"},
    {"Ud.", "usted"},
    {"Ud", "usted"},
    {"Uds.", "ustedes"},
    {"Uds", "ustedes"},
    {"etc.", "etcetera"},
    {"p.ej.", "por ejemplo"},
    {"Av.", "avenida"},
    {"Av", "avenida"},
    {"Blvd.", "bulevar"},
    {"Blvd", "bulevar"},
    {"Col.", "colonia"},
    {"Col", "colonia"},
    {"Dept.", "departamento"},
    {"Dept", "departamento"},
    {"No.", "numero"},
    {"Cia.", "compania"},
    {"Cia", "compania"},
    {"Ltda.", "limitada"},
    {"Ltda", "limitada"},
    {"S.A.", "sociedad anonima"},
    {"Gral.", "general"},
    {"Gral", "general"},
    {"Ing.", "ingeniero"},
    {"Ing", "ingeniero"},
    {"Lic.", "licenciado"},
    {"Lic", "licenciado"},
    {"Arq.", "arquitecto"},
    {"Arq", "arquitecto"},
}};

// The spoken form of a key of the table, compared byte for byte after trimming.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::whitelist
