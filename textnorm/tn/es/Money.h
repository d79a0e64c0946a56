#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::es::money {

struct Currency {
    std::string_view sign;
    std::string_view singular;
    std::string_view plural;
    std::string_view cent_singular;
    std::string_view cent_plural;
    bool feminine;
};

// "$", "£" and "¥" stand before the amount; "€" before or after it, and "EUR" after it.
inline constexpr std::array<Currency, 4> CURRENCIES{{
    {"$", "dolar", "dolares", "centavo", "centavos", false},
    {"\u20AC", "euro", "euros", "centimo", "centimos", false},
    {"\u00A3", "libra", "libras", "penique", "peniques", true},
    {"\u00A5", "yen", "yenes", "sen", "sen", false},
}};

// Matched at the end of an amount in this order.
inline constexpr std::array<std::string_view, 6> SCALE_WORDS{
    "billones", "billon", "mil millones", "millones", "millon", "mil"};

// The spoken amount of n whole units and c cents.
std::string amount_words(std::int64_t n, std::int64_t c, const Currency& currency);

// "$12,50", "€5", "5 €", "12 EUR", "£1", "¥300", "$1.234,56", "$2,5 millones", "5 millones €".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::money
