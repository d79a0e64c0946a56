#pragma once
// The amount of a money token as the money rules of several languages read it: a currency sign
// before the amount, or one of the signs that may stand after it; a plain amount of whole units
// and cents, or a number before a scale word ("2,5 millones"). The words are the language's.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/tn/common/NumberReader.h"

namespace lexwright::tn {

struct MoneyAmount {
    // The sign as it was written ("€", "EUR", "$").
    std::string_view sign;
    // A plain amount: whole units and the first two digits after the decimal mark ("2,5" is 50).
    std::int64_t units = 0;
    std::int64_t cents = 0;
    // A scaled amount: the scale word that ends it, and the digits after the decimal mark when the
    // number before it has one ("2,5 millones").
    std::string_view scale;
    std::optional<std::string> fraction;
};

struct MoneySigns {
    std::initializer_list<std::string_view> after;
    std::initializer_list<std::string_view> before;
};

// A plain amount without sign or scale word ("2,50", "1.000", "1 000"): digits, blanks, "," and
// "." read with `format`.
std::optional<MoneyAmount> read_plain_amount(std::string_view text, NumberFormat format);

// Signs after the amount are tried first, then a sign before it. The amount holds digits, blanks,
// "," and "." only, before an optional scale word of `scales` (tried in their order); it is read
// with `format`, so numbers side by side ("3 4", "1, 5") are no amount.
std::optional<MoneyAmount> read_money(std::string_view text, const MoneySigns& signs,
                                      std::span<const std::string_view> scales, NumberFormat format);

}  // namespace lexwright::tn
