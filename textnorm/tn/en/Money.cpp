/*
 * Turns a written money amount into English words, or gives nothing when the text has no such
 * reading. parse peels off a rate after "/" and then a leading minus, calling itself on what
 * remains, and goes on to the cent sign, the article form and the currency symbols at either end.
 * The text beside a symbol goes to amount_reading, which tries a scale such as "million" before
 * the plain amount. An empty optional passes up through these steps. There is no mutable shared
 * state, only the constant tables.
 */
#include "textnorm/tn/en/Money.h"

#include <algorithm>

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::money {

// An array with fewer initialisers than its size still compiles and ends in empty entries; an
// empty scale word would match the end of any amount in split_scale.
static_assert(filled(SCALE_WORDS) && filled(RATE_PERIODS));

namespace {

// Checks the characters, not their arrangement: "1.2.3" and "." pass here and are turned down by
// the callers. The test for empty text must come first, because back() needs a character.
bool is_amount_text(std::string_view text) {
    // A comma after the digits is punctuation ("$5, then"), not a thousands mark.
    return !text.empty() && text.back() != ',' &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c) || c == ',' || c == '.'; });
}

// "one thousand and five", "one thousand two hundred and thirty four".
std::string amount_words(std::int64_t n) {
    // Zero and negative values must leave here: cast to the unsigned type below, a negative one
    // would become huge and have no reading to dereference.
    if (n <= 0) return number_to_words(n);
    if (n <= 999) return *number_to_words_and(static_cast<uint128>(n));
    // number_to_words_and puts "and" only after "hundred", so 1005 would come out as "one thousand
    // five". Splitting off the last three digits lets the "and" be added by hand: 1005 is 1000 and
    // 5, 1234 is 1000 and 234.
    const std::int64_t r = n % 1000;
    std::string out = number_to_words(n - r);
    if (r >= 100) append_word(out, *number_to_words_and(static_cast<uint128>(r)));
    else if (r > 0) out += " and " + number_to_words(r);
    return out;
}

// Whole numbers only: the digit test keeps out a point, a comma or a sign, so "1.50" before the
// cent sign has no reading.
std::optional<std::string> cents(std::string_view digits) {
    const auto value = is_ascii_digits(digits) ? parse_i64_digits(digits) : std::nullopt;
    if (!value) return std::nullopt;
    return amount_words(*value) + (*value == 1 ? " cent" : " cents");
}

// number is a view into the caller's text and must not outlive it; scale is the full word from a
// table, even when the text had one letter.
struct Scaled {
    std::string_view number;
    std::string_view scale;
};

// The amount must not be empty, since its last character is read below; parse makes sure of that.
// "2.5 million" and "2.5M" both give "2.5" and "million". A word or letter counts only when plain
// amount text stands before it, so "5 thousand million" is not split.
std::optional<Scaled> split_scale(std::string_view amount) {
    for (std::string_view word : SCALE_WORDS) {
        if (!amount.ends_with(word)) continue;
        const std::string_view before = trim_end_whitespace(amount.substr(0, amount.size() - word.size()));
        if (is_amount_text(before)) return Scaled{before, word};
    }
    const char last = ascii_lower(amount.substr(amount.size() - 1))[0];
    for (const auto& [letter, word] : SCALE_LETTERS) {
        if (last != letter) continue;
        const std::string_view before = trim_end_whitespace(amount.substr(0, amount.size() - 1));
        if (is_amount_text(before)) return Scaled{before, word};
    }
    return std::nullopt;
}

// The currency is plural whatever the number: "$1m" is "one million dollars". Digits after the
// point are spelled one by one with their zeros, so "2.50m" gives "two point five zero million
// dollars".
std::optional<std::string> scaled_amount(const Scaled& s, const Currency& currency) {
    std::string tail;
    append_word(tail, s.scale);
    append_word(tail, currency.plural);
    tail.insert(tail.begin(), ' ');
    const std::size_t point = s.number.find('.');
    if (point == std::string_view::npos) {
        const auto value = parse_i64_digits(remove_commas(s.number));
        if (!value) return std::nullopt;
        return number_to_words(*value) + tail;
    }
    const std::string_view integer = s.number.substr(0, point), fraction = s.number.substr(point + 1);
    // A second "." or no digit after the point is no amount ("$1.2.3m", "$5.m").
    if (fraction.find('.') != std::string_view::npos || spell_digits(fraction).empty()) return std::nullopt;
    const auto value = parse_i64_digits(integer);
    if (!value) return std::nullopt;
    return number_to_words(*value) + " point " + spell_digits(fraction) + tail;
}

std::string units_phrase(std::int64_t n, std::string_view singular, std::string_view plural) {
    if (n == 1) return "one " + std::string(singular);
    return amount_words(n) + " " + std::string(plural);
}

// Chooses between units with subunits and a decimal reading by the digits after the point. "$1.50"
// is "one dollar fifty cents", "$.05" is "five cents" and "$1.005" is "one point zero zero five
// dollars".
std::optional<std::string> plain_amount(std::string_view amount, const Currency& currency) {
    if (!is_amount_text(amount)) return std::nullopt;
    const std::size_t point = amount.find('.');
    if (point == std::string_view::npos) {
        const auto value = parse_i64_digits(remove_commas(amount));
        if (!value) return std::nullopt;
        return amount_words(*value) + " " + std::string(*value == 1 ? currency.singular : currency.plural);
    }
    const std::string integer = remove_commas(amount.substr(0, point));
    const std::string_view fraction = amount.substr(point + 1);
    // "$5." ends a sentence: the full stop stays after the amount.
    if (fraction.empty()) {
        if (point == 0) return std::nullopt;
        // The text passed on has no point, so this recursion goes one level deep.
        const auto whole = plain_amount(amount.substr(0, point), currency);
        return whole ? std::optional<std::string>(*whole + ".") : std::nullopt;
    }
    // Only digits after the point: "$1.2.3" and "$1.2,5" are no amounts.
    if (!fraction.empty() && !is_ascii_digits(fraction)) return std::nullopt;
    // Trailing zeros are dropped only to count the digits that matter: "2.500" still reads as two
    // units and fifty subunits. The decimal reading spells the full fraction, so "1.2340" keeps
    // its last zero.
    std::string_view significant = fraction;
    while (!significant.empty() && significant.back() == '0') significant.remove_suffix(1);
    if (significant.size() >= 3) {
        const std::string digits = spell_digits(fraction);
        if (integer.empty()) return "point " + digits + " " + std::string(currency.plural);
        const auto value = parse_i64_digits(integer);
        if (!value) return std::nullopt;
        return amount_words(*value) + " point " + digits + " " + std::string(currency.plural);
    }
    const auto units = integer.empty() ? std::optional<std::int64_t>(0) : parse_i64_digits(integer);
    if (!units) return std::nullopt;
    // One digit left means tenths, so "1.5" gives 5 * 10 = 50 subunits; two digits are taken as
    // they are, so "05" gives 5.
    std::int64_t subunits = 0;
    if (significant.size() == 1) subunits = (significant[0] - '0') * 10;
    else if (significant.size() == 2) subunits = *parse_i64_digits(significant);
    if (*units != 0 && subunits != 0)
        return units_phrase(*units, currency.singular, currency.plural) + " " +
               units_phrase(subunits, currency.subunitSingular, currency.subunitPlural);
    if (*units != 0) return units_phrase(*units, currency.singular, currency.plural);
    if (subunits != 0) return units_phrase(subunits, currency.subunitSingular, currency.subunitPlural);
    return "zero " + std::string(currency.plural);
}

std::optional<std::string> amount_reading(std::string_view amount, const Currency& currency) {
    if (const auto scaled = split_scale(amount)) return scaled_amount(*scaled, currency);
    return plain_amount(amount, currency);
}

// "a $100 bill": an article, an amount and a word in small letters; the amount names the thing, so
// its currency is said in the singular.
std::optional<std::string> before_noun(std::string_view token) {
    // For "a $100 bill" the middle word is read as "one hundred dollars", its plural is cut off
    // and the singular put in: "a one hundred dollar bill". The call to parse cannot come back
    // here with three words, because the middle word holds no blank.
    const auto words = split_whitespace(token);
    if (words.size() != 3 || !contains(ARTICLES, words[0]) || !is_ascii_letters(words[2]) ||
        !std::all_of(words[2].begin(), words[2].end(), is_ascii_lower)) {
        return std::nullopt;
    }
    // parse would also take a minus or a closing symbol; this test limits the form to amounts that
    // open with a symbol.
    const bool symbolFirst = std::any_of(CURRENCIES.begin(), CURRENCIES.end(),
                                         [&](const Currency& c) { return std::string_view(words[1]).starts_with(c.symbol); });
    auto amount = symbolFirst ? parse(words[1]) : std::nullopt;
    if (!amount) return std::nullopt;
    for (const Currency& currency : CURRENCIES) {
        const std::string plural = " " + std::string(currency.plural);
        // A reading that does not end in the plural is passed over: "a $1.50 ticket" yields "one
        // dollar fifty cents" and finds no match.
        if (currency.plural == currency.singular || !amount->ends_with(plural)) continue;
        amount->resize(amount->size() - plural.size());
        return std::string(words[0]) + " " + *amount + " " + std::string(currency.singular) + " " + std::string(words[2]);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    // The rate is taken off before the sign, so "-$5/hr" becomes "minus five dollars per hour". An
    // unknown period falls through to the tests below with the token whole.
    if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
        if (const auto period = lookup(RATE_PERIODS, trim_whitespace(token.substr(slash + 1)))) {
            if (const auto amount = parse(trim_whitespace(token.substr(0, slash))))
                return *amount + " per " + std::string(*period);
        }
    }
    // A sign before the amount is spoken: "-$5", "-5 €".
    if (token[0] == '-') {
        // The amount must follow the sign directly. Refusing a second "-" keeps the recursion from
        // saying "minus minus".
        const std::string_view rest = token.substr(1);
        if (rest.empty() || rest[0] == '-' || trim_whitespace(rest).size() != rest.size()) return std::nullopt;
        const auto amount = parse(rest);
        return amount ? std::optional<std::string>("minus " + *amount) : std::nullopt;
    }
    if (token.ends_with(CENT_SIGN)) return cents(trim_whitespace(token.substr(0, token.size() - CENT_SIGN.size())));
    if (auto spoken = before_noun(token)) return spoken;
    for (const Currency& currency : CURRENCIES) {
        if (!token.starts_with(currency.symbol)) continue;
        const std::string_view amount = trim_whitespace(token.substr(currency.symbol.size()));
        if (amount.empty()) return std::nullopt;
        return amount_reading(amount, currency);
    }
    // The symbol may close the amount, as much of Europe writes it: "5 €", "2.50€".
    for (const Currency& currency : CURRENCIES) {
        // The table order matters here: "5US$" also ends in "$", and trying that symbol first
        // would leave "5US" as the amount.
        if (!token.ends_with(currency.symbol)) continue;
        const std::string_view amount = trim_whitespace(token.substr(0, token.size() - currency.symbol.size()));
        if (amount.empty() || !(is_ascii_digit(amount[0]) || amount[0] == '.')) return std::nullopt;
        return amount_reading(amount, currency);
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::en::money
