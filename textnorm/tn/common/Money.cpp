#include "textnorm/tn/common/Money.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

namespace {

bool amount_characters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c) || c == ' ' || c == ',' || c == '.'; });
}

std::optional<MoneyAmount> scaled(std::string_view number, std::string_view scale, NumberFormat format) {
    const auto read = read_number(number, format);
    if (!read) return std::nullopt;
    MoneyAmount out;
    out.scale = scale;
    if (read->decimal_mark) {
        // A blank in the integer part before the separator reads as nothing ("1 000,5 millones").
        if (read->integer.empty() || read->blank_grouped || read->fraction.empty()) return std::nullopt;
        out.fraction = read->fraction;
    }
    const auto integer = parse_i64_digits(read->integer);
    if (!integer) return std::nullopt;
    out.units = *integer;
    return out;
}

}  // namespace

std::optional<MoneyAmount> read_plain_amount(std::string_view text, NumberFormat format) {
    if (!amount_characters(text)) return std::nullopt;
    const auto read = read_number(text, format);
    if (!read || read->negative) return std::nullopt;
    if (!read->decimal_mark && read->integer.empty()) return std::nullopt;
    const auto whole = integer_value(*read);
    if (!whole) return std::nullopt;
    MoneyAmount out;
    out.units = *whole;
    // One digit after the mark counts as tens ("2,5"); digits after the second are not spoken.
    const std::string& f = read->fraction;
    if (!f.empty()) out.cents = (f[0] - '0') * 10;
    if (f.size() >= 2) out.cents += f[1] - '0';
    return out;
}

namespace {

std::optional<MoneyAmount> amount(std::string_view text, std::span<const std::string_view> scales, NumberFormat format) {
    if (text.empty()) return std::nullopt;
    for (std::string_view scale : scales) {
        if (!text.ends_with(scale)) continue;
        const std::string_view number = trim_end_whitespace(text.substr(0, text.size() - scale.size()));
        if (number.empty() || !amount_characters(number)) continue;
        return scaled(number, scale, format);
    }
    return read_plain_amount(text, format);
}

}  // namespace

std::optional<MoneyAmount> read_money(std::string_view text, const MoneySigns& signs,
                                      std::span<const std::string_view> scales, NumberFormat format) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    for (std::string_view sign : signs.after) {
        if (token.size() <= sign.size() || !token.ends_with(sign)) continue;
        auto read = amount(trim_whitespace(token.substr(0, token.size() - sign.size())), scales, format);
        if (!read) break;
        read->sign = sign;
        return read;
    }
    for (std::string_view sign : signs.before) {
        if (!token.starts_with(sign)) continue;
        auto read = amount(trim_whitespace(token.substr(sign.size())), scales, format);
        if (read) read->sign = sign;
        return read;
    }
    return std::nullopt;
}

}  // namespace lexwright::tn
