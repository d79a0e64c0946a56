#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::fr::money {

enum class SignPlace { Before, After, BeforeOrAfter };

struct Currency {
    std::string_view sign;
    SignPlace place;
    std::string_view singular;
    std::string_view plural;
    std::string_view subunit_singular;
    std::string_view subunit_plural;
    bool feminine;
};

inline constexpr std::array<Currency, 5> CURRENCIES_FR{{
    {"\u20AC", SignPlace::BeforeOrAfter, "euro", "euros", "centime", "centimes", false},
    {"EUR", SignPlace::After, "euro", "euros", "centime", "centimes", false},
    {"\u00A3", SignPlace::Before, "livre", "livres", "penny", "pence", true},
    {"\u00A5", SignPlace::Before, "yen", "yens", "sen", "sen", false},
    {"$", SignPlace::Before, "dollar", "dollars", "cent", "cents", false},
}};

// Matched at the end of an amount in this order.
inline constexpr std::array<std::string_view, 7> SCALE_WORDS{
    "billiard", "billion", "milliards", "milliard", "millions", "million", "mille"};

// The spoken amount of n whole units and c subunits.
std::string amount_words(std::int64_t n, std::int64_t c, const Currency& currency);

// An amount without scale ("2,50", "1.000", "1 000"): the whole units and the first two digits after
// the decimal comma (or point) as subunits.
std::optional<std::string> read_amount(std::string_view amount, const Currency& currency);

// "5 €", "€2,50", "£1", "$3,99", "¥500", "€1,5 million", "5 millions €".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::money
