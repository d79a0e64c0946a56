#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::ja::money {

struct Currency {
    std::string_view sign;
    std::string_view major;
    // Empty for the yen, which has no minor unit.
    std::string_view minor;
};

// The signs written before an amount; the yen may also follow it as "円".
inline constexpr std::array<Currency, 4> CURRENCIES{{
    {"\u00A5", "en", ""},
    {"$", "doru", "sento"},
    {"\u20AC", "yuuro", "sento"},
    {"\u00A3", "pondo", "pensu"},
}};

// Tried in this order at the end of an amount.
inline constexpr std::array<std::string_view, 2> SCALE_WORDS{"oku", "man"};

// The spoken amount of `units` whole units and `cents` minor units ("go doru go juu sento").
std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& currency);

// An amount without scale ("500", "1,000.50", "1 000"): "," groups thousands, "." is the decimal
// point, or a lone "," that groups nothing ("1,5"); the first two digits after it are the cents.
std::optional<std::string> read_amount(std::string_view amount, const Currency& currency);

// "¥500", "500円", "$1.50", "¥3man", "$2.25oku", "5man円".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::ja::money
