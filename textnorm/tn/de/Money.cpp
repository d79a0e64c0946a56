/*
 * Speaks an amount of money in German. read_money splits the text into sign, units, cents and
 * scale word, and the scale decides the path: without one, units and subunits are spoken as two
 * counts; with one, the number is read as a decimal before the scale and the currency's plural.
 * Callers that already know the currency can use the plain path directly.
 */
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

// "€" and "EUR" after the amount are the euro's; a sign before it is one of CURRENCIES.
const Currency& currency(std::string_view sign) {
    // "EUR" is not a sign in the table, so it is mapped by position: the euro must stay first in
    // CURRENCIES.
    if (sign == "EUR") return CURRENCIES[0];
    // The search result is dereferenced unchecked. Any sign that parse offers to read_money must
    // therefore be in CURRENCIES too.
    return *std::find_if(CURRENCIES.begin(), CURRENCIES.end(), [&](const Currency& c) { return c.sign == sign; });
}

}  // namespace

std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& cur) {
    const std::string_view subunit = cents == 1 ? cur.subunit_singular : cur.subunit_plural;
    // Zero is handled before the case of cents alone, so it is "null euro" and not "null cent".
    if (units == 0 && cents == 0) return "null " + std::string(cur.plural);
    if (units == 0) return number_to_words(cents) + " " + std::string(subunit);
    // One unit takes "ein", since number_to_words(1) is "eins". 2 units and 50 cents give "zwei
    // euro und fuenfzig cent".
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
    const auto read = read_money(text, {{"\u20AC", "EUR"}, {"\u20AC", "$", "\u00A3", "\u00A5"}}, decimal::SCALE_WORDS, kAmount);
    if (!read) return std::nullopt;
    const Currency& cur = currency(read->sign);
    if (read->scale.empty()) return speak_amount(read->units, read->cents, cur);
    // A blank in the integer part before the decimal mark reads as nothing ("€1 000,5 millionen").
    std::string out = number_to_words(read->units);
    // With a scale the fraction is spelled digit by digit and not as cents: "€1,5 milliarden"
    // becomes "eins komma fuenf milliarden euro".
    if (read->fraction) out.append(" komma ").append(spell_digits(*read->fraction));
    return out.append(" ").append(read->scale).append(" ").append(cur.plural);
}

}  // namespace lexwright::tn::de::money
