#include "textnorm/tn/de/Money.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Money.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::money {

static_assert(std::none_of(CURRENCIES.begin(), CURRENCIES.end(), [](const Currency& c) { return c.sign.empty(); }));

namespace {

constexpr NumberFormat kAmount{'.', true};

std::optional<std::string> with_scale(std::string_view number, std::string_view scale, const Currency& cur) {
    // A blank in the integer part before the decimal mark reads as nothing ("€1 000,5 millionen").
    const auto read = read_scaled_amount(number, scale, kAmount);
    if (!read) return std::nullopt;
    std::string out = number_to_words(read->units);
    if (read->fraction) out.append(" komma ").append(spell_digits(*read->fraction));
    return out.append(" ").append(scale).append(" ").append(cur.plural);
}

// The amount after a sign or before one.
std::optional<std::string> amount(std::string_view text, const Currency& cur) {
    return read_amount_with_scale(
        text, decimal::SCALE_WORDS, [&](std::string_view number, std::string_view scale) { return with_scale(number, scale, cur); },
        [&](std::string_view plain) { return read_amount(plain, cur); });
}

}  // namespace

std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& cur) {
    const std::string_view subunit = cents == 1 ? cur.subunit_singular : cur.subunit_plural;
    if (units == 0 && cents == 0) return "null " + std::string(cur.plural);
    if (units == 0) return number_to_words(cents) + " " + std::string(subunit);
    std::string out = units == 1 ? "ein " + std::string(cur.singular) : number_to_words(units) + " " + std::string(cur.plural);
    if (cents != 0) out.append(" und ").append(number_to_words(cents)).append(" ").append(subunit);
    return out;
}

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    const auto value = read_plain_amount(text, kAmount);
    if (!value) return std::nullopt;
    return speak_amount(value->units, value->cents, cur);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (token.size() >= 3) {
        for (std::string_view sign : {std::string_view("\u20AC"), std::string_view("EUR")}) {
            if (!token.ends_with(sign)) continue;
            if (auto spoken = amount(trim_whitespace(token.substr(0, token.size() - sign.size())), CURRENCIES[0]))
                return spoken;
            break;
        }
    }
    for (const Currency& cur : CURRENCIES) {
        if (token.starts_with(cur.sign)) return amount(trim_whitespace(token.substr(cur.sign.size())), cur);
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::de::money
