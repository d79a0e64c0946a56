#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::zh::money {

struct Currency {
    std::string_view sign;
    std::string_view name;
    // The yuan's tenth and hundredth; the other currencies read their cents after "dian".
    std::string_view tenth;
    std::string_view hundredth;
};

// The signs written before an amount; the yuan may also follow it as "元".
inline constexpr std::array<Currency, 4> CURRENCIES{{
    {"\u00A5", "yuan", "jiao", "fen"},
    {"$", "meiyuan", "", ""},
    {"\u20AC", "ouyuan", "", ""},
    {"\u00A3", "yingbang", "", ""},
}};

// Tried in this order at the end of an amount after a sign.
inline constexpr std::array<std::string_view, 2> SCALE_WORDS{"yi", "wan"};

// An amount without scale ("12.34", "1,000"): "," groups thousands, "." is the decimal point.
std::optional<std::string> read_amount(std::string_view amount, const Currency& currency);

// "¥12.34", "$1.05", "100元", "¥5wan", "¥1.5yi".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::money
