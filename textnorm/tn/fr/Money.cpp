#include "textnorm/tn/fr/Money.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Amounts.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::money {

static_assert(filled(SCALE_WORDS));

namespace {

constexpr NumberFormat kAmount{'.', true};

const Currency& currency(std::string_view sign) {
    return *std::find_if(CURRENCIES_FR.begin(), CURRENCIES_FR.end(), [&](const Currency& c) { return c.sign == sign; });
}

std::optional<std::string> with_scale(std::string_view number, std::string_view scale, const Currency& cur) {
    const auto read = read_number(number, kAmount);
    if (!read) return std::nullopt;
    std::string out;
    if (read->decimal_mark) {
        // A blank in the integer part before the separator reads as nothing ("€1 000,5 millions").
        if (read->integer.empty() || read->blank_grouped || read->fraction.empty()) return std::nullopt;
        const auto integer = parse_i64_digits(read->integer);
        if (!integer) return std::nullopt;
        out = number_to_words(*integer) + " virgule " + spell_digits(read->fraction);
    } else {
        const auto integer = parse_i64_digits(read->integer);
        if (!integer) return std::nullopt;
        out = number_to_words(*integer);
    }
    out.append(" ").append(scale).append(" de ").append(cur.plural);
    return out;
}

// The amount after a sign or before one.
std::optional<std::string> amount(std::string_view text, const Currency& cur) {
    return read_amount_with_scale(
        text, SCALE_WORDS, [&](std::string_view number, std::string_view scale) { return with_scale(number, scale, cur); },
        [&](std::string_view plain) { return read_amount(plain, cur); });
}

}  // namespace

std::string amount_words(std::int64_t n, std::int64_t c, const Currency& cur) {
    const std::string count = n == 1 ? std::string(cur.feminine ? "une" : "un") : number_to_words(n);
    const std::string_view unit = n == 1 ? cur.singular : cur.plural;
    const std::string_view subunit = c == 1 ? cur.subunit_singular : cur.subunit_plural;
    if (n == 0 && c == 0) return "zero " + std::string(cur.plural);
    if (n == 0) return number_to_words(c) + " " + std::string(subunit);
    std::string out = count + " " + std::string(unit);
    if (c != 0) out.append(" et ").append(number_to_words(c)).append(" ").append(subunit);
    return out;
}

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    const auto value = read_amount_value(text, kAmount);
    if (!value) return std::nullopt;
    return amount_words(value->units, value->cents, cur);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (token.size() >= 3) {
        for (std::string_view sign : {std::string_view("\u20AC"), std::string_view("EUR")}) {
            if (!token.ends_with(sign)) continue;
            if (auto spoken = amount(trim_whitespace(token.substr(0, token.size() - sign.size())), currency("\u20AC")))
                return spoken;
            break;
        }
    }
    for (std::string_view sign : {"$", "\u20AC", "\u00A3", "\u00A5"}) {
        if (token.starts_with(sign)) return amount(trim_whitespace(token.substr(sign.size())), currency(sign));
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::fr::money
