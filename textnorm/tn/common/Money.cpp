/*
 * Reads a money token by finding its currency sign, cutting it off and passing the rest on as
 * either a scaled or a plain amount. Both readers leave the sign empty for read_money to fill in.
 * The sign and scale in the result are views of the caller's lists, whose text must outlive it.
 */
#include "textnorm/tn/common/Money.h"

#include "textnorm/text/Numbers.h"

namespace lexwright::tn {

std::optional<MoneyAmount> read_plain_amount(std::string_view text, NumberFormat format) {
    if (!amount_characters(text)) return std::nullopt;
    const auto read = read_number(text, format);
    if (!read || read->negative || (read->integer.empty() && read->fraction.empty())) return std::nullopt;
    const auto whole = integer_value(*read);
    if (!whole) return std::nullopt;
    MoneyAmount out;
    out.units = *whole;
    // Digits after the second are not spoken.
    out.cents = cents_of(read->fraction);
    // Keeps every digit, unlike the cents: "2,567" with "." as thousands mark gives 2 units, 56
    // cents and "567". A closing mark ("5,") gives an empty string, not an absent one.
    if (read->decimal_mark) out.fraction = read->fraction;
    return out;
}

std::optional<MoneyAmount> read_scaled_amount(std::string_view number, std::string_view scale, NumberFormat format) {
    const auto read = read_number(number, format);
    if (!read || read->negative) return std::nullopt;
    MoneyAmount out;
    out.scale = scale;
    if (read->decimal_mark) {
        // Blank groups are refused only beside a decimal mark: "1 000" can be scaled, "1 000,5"
        // cannot.
        if (read->integer.empty() || read->blank_grouped || read->fraction.empty()) return std::nullopt;
        out.fraction = read->fraction;
    }
    const auto integer = parse_i64_digits(read->integer);
    if (!integer) return std::nullopt;
    out.units = *integer;
    return out;
}

std::optional<MoneyAmount> read_money(std::string_view text, const MoneySigns& signs,
                                      std::span<const std::string_view> scales, NumberFormat format) {
    const auto amount = [&](std::string_view rest) {
        return read_amount_with_scale(
            rest, scales, [&](std::string_view number, std::string_view scale) { return read_scaled_amount(number, scale, format); },
            [&](std::string_view plain) { return read_plain_amount(plain, format); });
    };
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    for (std::string_view sign : signs.after) {
        if (token.size() <= sign.size() || !token.ends_with(sign)) continue;
        auto read = amount(trim_whitespace(token.substr(0, token.size() - sign.size())));
        // The first sign that ends the token decides, so a longer sign must be listed before its
        // own ending: with "$" ahead of "US$", "5 US$" leaves "5 US" and fails. The signs before
        // the amount still get their turn.
        if (!read) break;
        read->sign = sign;
        return read;
    }
    for (std::string_view sign : signs.before) {
        if (!token.starts_with(sign)) continue;
        auto read = amount(trim_whitespace(token.substr(sign.size())));
        if (read) read->sign = sign;
        return read;
    }
    return std::nullopt;
}

}  // namespace lexwright::tn
