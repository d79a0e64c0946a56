/*
 * Speaks French money amounts. The shared reader splits the text into sign, units, cents, fraction
 * and scale; the sign then selects the currency row that supplies the nouns and their gender.
 * Amounts without a scale word go through amount_words, while those with one are put together in
 * the parser.
 */
#include "textnorm/tn/fr/Money.h"

#include <algorithm>

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Money.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::money {

static_assert(filled(SCALE_WORDS));

namespace {

constexpr NumberFormat kAmount{'.', true};

// The sign must be one of CURRENCIES_FR, since the search result is dereferenced without a check
// against the end. The signs handed to read_money all have a row there.
const Currency& currency(std::string_view sign) {
    return *std::find_if(CURRENCIES_FR.begin(), CURRENCIES_FR.end(), [&](const Currency& c) { return c.sign == sign; });
}

}  // namespace

std::string amount_words(std::int64_t n, std::int64_t c, const Currency& cur) {
    const std::string count = before_noun(number_to_words(n), cur.feminine);
    const std::string_view unit = n == 1 ? cur.singular : cur.plural;
    const std::string_view subunit = c == 1 ? cur.subunit_singular : cur.subunit_plural;
    if (n == 0 && c == 0) return "zero " + std::string(cur.plural);
    // Zero units are left out when there are cents: 0 and 50 in euros give "cinquante centimes",
    // while 2 and 50 give "deux euros et cinquante centimes".
    if (n == 0) return number_to_words(c) + " " + std::string(subunit);
    std::string out = count + " " + std::string(unit);
    if (c != 0) out.append(" et ").append(number_to_words(c)).append(" ").append(subunit);
    return out;
}

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    const auto read = read_plain_amount(text, kAmount);
    if (!read) return std::nullopt;
    return amount_words(read->units, read->cents, cur);
}

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_money(text, {{"\u20AC", "EUR"}, {"$", "\u20AC", "\u00A3", "\u00A5"}}, SCALE_WORDS, kAmount);
    if (!read) return std::nullopt;
    const Currency& cur = currency(read->sign);
    if (read->scale.empty()) return amount_words(read->units, read->cents, cur);
    std::string out = number_to_words(read->units);
    // Before a scale word the fraction is not a count of cents, so its digits are spelled: "$2,5
    // millions" gives "deux virgule cinq millions de dollars".
    if (read->fraction) out.append(" virgule ").append(spell_digits(*read->fraction));
    return out.append(" ").append(read->scale).append(" de ").append(cur.plural);
}

}  // namespace lexwright::tn::fr::money
