#pragma once
// The amount of a money token as the money rules of several languages read it: a currency sign
// before the amount, or one of the signs that may stand after it; a plain amount of whole units
// and cents, or a number before a scale word ("2,5 millones"). The words are the language's.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/NumberReader.h"

namespace lexwright::tn {

struct MoneyAmount {
    // The sign as it was written ("€", "EUR", "$").
    std::string_view sign;
    // A plain amount: whole units and the first two digits after the decimal mark ("2,5" is 50).
    std::int64_t units = 0;
    std::int64_t cents = 0;
    // A scaled amount: the scale word that ends it ("2,5 millones"). The digits after the decimal
    // mark, when the number has one, of a plain amount too.
    std::string_view scale;
    std::optional<std::string> fraction;
};

struct MoneySigns {
    std::initializer_list<std::string_view> after;
    std::initializer_list<std::string_view> before;
};

// Digits, blanks, "," and "." only.
inline bool amount_characters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c) || c == ' ' || c == ',' || c == '.'; });
}

// The minor units written after a decimal mark: its first two digits, one digit counting as tens
// ("2,5" is fifty cents). `fraction` holds ASCII digits only.
inline std::int64_t cents_of(std::string_view fraction) {
    if (fraction.empty()) return 0;
    const std::int64_t tens = (fraction[0] - '0') * 10;
    return fraction.size() == 1 ? tens : tens + (fraction[1] - '0');
}

// A plain amount without sign or scale word ("2,50", "1.000", "1 000"): digits, blanks, "," and
// "." read with `format`. A decimal mark alone is no amount.
std::optional<MoneyAmount> read_plain_amount(std::string_view text, NumberFormat format);

// The number before the scale word `scale` ("2,5" of "2,5 millones"): whole units, and the digits
// after a decimal mark; a blank in the integer part before the mark reads as nothing.
std::optional<MoneyAmount> read_scaled_amount(std::string_view number, std::string_view scale, NumberFormat format);

// The amount after or before a currency sign. When it ends in one of `scale_words` (tried in their
// order) after a non-empty number of amount characters, `scaled(number, scale)` reads it; otherwise
// a text of amount characters only goes to `plain(text)`. Any other text is no amount.
template <class Words, class Scaled, class Plain>
auto read_amount_with_scale(std::string_view text, const Words& scale_words, Scaled scaled, Plain plain)
    -> decltype(plain(text)) {
    if (text.empty()) return std::nullopt;
    for (std::string_view scale : scale_words) {
        if (!text.ends_with(scale)) continue;
        const std::string_view number = trim_end_whitespace(text.substr(0, text.size() - scale.size()));
        if (number.empty() || !amount_characters(number)) continue;
        return scaled(number, scale);
    }
    if (!amount_characters(text)) return std::nullopt;
    return plain(text);
}

// Signs after the amount are tried first, then a sign before it. The amount holds digits, blanks,
// "," and "." only, before an optional scale word of `scales` (tried in their order); it is read
// with `format`, so numbers side by side ("3 4", "1, 5") are no amount.
std::optional<MoneyAmount> read_money(std::string_view text, const MoneySigns& signs,
                                      std::span<const std::string_view> scales, NumberFormat format);

}  // namespace lexwright::tn
