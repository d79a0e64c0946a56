#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::hi::money {

struct Currency {
    std::string_view major_singular;
    std::string_view major_plural;
    std::string_view minor_singular;
    std::string_view minor_plural;
};

inline constexpr Currency RUPEE{"rupaya", "rupaye", "paisa", "paise"};
inline constexpr Currency EURO{"euro", "euro", "cent", "cents"};
inline constexpr Currency DOLLAR{"dollar", "dollar", "cent", "cents"};
inline constexpr Currency POUND{"pound", "pound", "penny", "pence"};
inline constexpr Currency YEN{"yen", "yen", "sen", "sen"};

// Written before an amount, tried in this order ("Rs." before "Rs").
inline constexpr std::array<std::pair<std::string_view, Currency>, 7> LEADING_SIGNS{{
    {"\u20B9", RUPEE},
    {"Rs.", RUPEE},
    {"Rs", RUPEE},
    {"$", DOLLAR},
    {"\u20AC", EURO},
    {"\u00A3", POUND},
    {"\u00A5", YEN},
}};

// Written after an amount.
inline constexpr std::array<std::pair<std::string_view, Currency>, 4> TRAILING_SIGNS{{
    {"\u20B9", RUPEE},
    {"INR", RUPEE},
    {"\u20AC", EURO},
    {"EUR", EURO},
}};

// Tried in this order at the end of an amount.
inline constexpr std::array<std::string_view, 3> SCALE_WORDS{"crore", "lakh", "hazaar"};

// The spoken amount of `units` whole units and `cents` minor units ("do rupaye aur pachaas paise").
std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& currency);

// An amount without scale ("500", "1,50,000.50", "1 000"): "," only ever groups digits (in any
// sizes, as Indian numbers are written); one "." is the decimal point and the first two digits after
// it are the cents, while several "." group digits too.
std::optional<std::string> read_amount(std::string_view amount, const Currency& currency);

// "₹500", "Rs. 2.50", "500 INR", "₹5 lakh", "₹1.5 crore", "$10", "2 EUR".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::money
