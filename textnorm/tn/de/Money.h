#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::money {

struct Currency {
    std::string_view sign;
    std::string_view singular;
    std::string_view plural;
    std::string_view subunit_singular;
    std::string_view subunit_plural;
};

// The signs written before an amount; "€" and "EUR" may follow it instead. The scale words are the
// decimal rule's SCALE_WORDS.
inline constexpr std::array<Currency, 4> CURRENCIES{{
    {"\u20AC", "euro", "euro", "cent", "cent"},
    {"$", "dollar", "dollar", "cent", "cent"},
    {"\u00A3", "pfund", "pfund", "penny", "pence"},
    {"\u00A5", "yen", "yen", "sen", "sen"},
}};

// The spoken amount of `units` whole units and `cents` subunits ("zwei euro und fuenfzig cent",
// "ein pfund und eins penny").
std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& currency);

// An amount without scale ("2,50", "1.000", "1 000", "$1.50"): the whole units and the first two
// digits after the decimal mark as subunits.
std::optional<std::string> read_amount(std::string_view amount, const Currency& currency);

// "5 €", "2,50 EUR", "$1.50", "£2,50", "€1,5 milliarden", "5 millionen €".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::money
