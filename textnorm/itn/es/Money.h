/*
 * Ties each currency's spoken names to the symbol written for it and to the words for its cents.
 * The name lists come first and CURRENCIES holds only views of them, so they must be defined above
 * it and keep static storage. A row's place matters as much as its contents, because the rows are
 * tried in order.
 */
#pragma once
// Spanish spoken amounts of money, the symbol in front: "cinco euros" gives "€5", "cinco dólares
// con cincuenta centavos" gives "$5,50", "cinco millones de dólares" gives "$5 millones",
// "cincuenta céntimos" gives "€0,50".

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lexwright::itn::es::money {

struct Currency {
    std::span<const std::string_view> forms;
    std::string_view symbol;
    // Empty for the peseta, colón and quetzal rows, which have no cents words.
    std::span<const std::string_view> cent_forms;
};

inline constexpr std::array<std::string_view, 2> US_DOLLAR_FORMS{"dólares estadounidenses", "dólares americanos"};
// "pesos mexicanos" begins with "pesos", so this row has to stay ahead of the plain peso row.
inline constexpr std::array<std::string_view, 2> MEXICAN_PESO_FORMS{"pesos mexicanos", "peso mexicano"};
inline constexpr std::array<std::string_view, 2> DOLLAR_FORMS{"dólar", "dólares"};
inline constexpr std::array<std::string_view, 2> EURO_FORMS{"euro", "euros"};
inline constexpr std::array<std::string_view, 2> PESO_FORMS{"peso", "pesos"};
inline constexpr std::array<std::string_view, 2> YEN_FORMS{"yen", "yenes"};
inline constexpr std::array<std::string_view, 2> PESETA_FORMS{"peseta", "pesetas"};
inline constexpr std::array<std::string_view, 2> COLON_FORMS{"colón", "colones"};
inline constexpr std::array<std::string_view, 2> WON_FORMS{"won", "wones"};
inline constexpr std::array<std::string_view, 2> QUETZAL_FORMS{"quetzal", "quetzales"};

inline constexpr std::array<std::string_view, 2> CENTAVOS{"centavos", "centavo"};
// Shared by the dollar and euro rows, so a cents word alone cannot tell these two apart.
inline constexpr std::array<std::string_view, 4> CENTAVOS_AND_CENTIMOS{"centavos", "centavo", "céntimos", "céntimo"};
inline constexpr std::array<std::string_view, 2> CHONES{"chon", "chones"};

// In the order tried.
inline constexpr std::array<Currency, 10> CURRENCIES{{
    {US_DOLLAR_FORMS, "US$", CENTAVOS},
    {MEXICAN_PESO_FORMS, "Mex$", CENTAVOS},
    {DOLLAR_FORMS, "$", CENTAVOS_AND_CENTIMOS},
    {EURO_FORMS, "€", CENTAVOS_AND_CENTIMOS},
    {PESO_FORMS, "$", CENTAVOS},
    {YEN_FORMS, "¥", CENTAVOS},
    {PESETA_FORMS, "₧", {}},
    {COLON_FORMS, "₡", {}},
    {WON_FORMS, "₩", CHONES},
    {QUETZAL_FORMS, "q", {}},
}};

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::money
