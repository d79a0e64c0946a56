/*
 * Reads amounts of money in Spanish. The parse function splits the text with read_money, looks up
 * the currency, and then speaks either units and cents or a number with a scale word.
 */
#include "textnorm/tn/es/Money.h"

#include <algorithm>

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Money.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::money {

static_assert(filled(SCALE_WORDS));

namespace {

// The result is dereferenced without an end check, so the sign must be "EUR" or one listed in
// CURRENCIES. A sign added to the read_money call needs an entry there too.
const Currency& currency(std::string_view sign) {
    if (sign == "EUR") sign = "\u20AC";
    return *std::find_if(CURRENCIES.begin(), CURRENCIES.end(), [&](const Currency& c) { return c.sign == sign; });
}

}  // namespace

std::string amount_words(std::int64_t n, std::int64_t c, const Currency& cur) {
    const std::string_view cent = c == 1 ? cur.cent_singular : cur.cent_plural;
    if (n == 0 && c == 0) return "cero " + std::string(cur.plural);
    // Without whole units only the cents are spoken: 0 and 50 in dollars give "cincuenta
    // centavos".
    if (n == 0) return shorten_before_noun(number_to_words(c)) + " " + std::string(cent);
    std::string out = before_noun(number_to_words(n), cur.feminine);
    out.append(" ").append(n == 1 ? cur.singular : cur.plural);
    // Cents take the masculine form even for pounds, since "penique" is masculine: "una libra con
    // un penique".
    if (c != 0) out.append(" con ").append(shorten_before_noun(number_to_words(c))).append(" ").append(cent);
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_money(text, {{"\u20AC", "EUR"}, {"$", "\u20AC", "\u00A3", "\u00A5"}}, SCALE_WORDS, {'.', true});
    if (!read) return std::nullopt;
    const Currency& cur = currency(read->sign);
    if (read->scale.empty()) return amount_words(read->units, read->cents, cur);
    std::string out = number_to_words(read->units);
    if (read->fraction) out.append(" coma ").append(spell_digits(*read->fraction));
    // After a scale word the currency follows "de" in the plural: "$2,5 millones" is "dos coma
    // cinco millones de dolares".
    return out.append(" ").append(read->scale).append(" de ").append(cur.plural);
}

}  // namespace lexwright::tn::es::money
