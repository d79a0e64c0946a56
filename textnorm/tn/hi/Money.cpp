/*
 * Turns an amount with a currency sign before or after it into Hindi words. parse takes off the
 * sign, which fixes the currency, and hands the trimmed rest to amount. From there an amount
 * ending in a scale word goes to with_scale, and a plain one to read_amount, which splits it into
 * whole units and cents for speak_amount to word. Text that does not fit comes back as an empty
 * optional, not as a partial reading.
 */
#include "textnorm/tn/hi/Money.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Money.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::money {

static_assert(filled(LEADING_SIGNS) && filled(TRAILING_SIGNS) && filled(SCALE_WORDS));

namespace {

// The value of digits grouped by single "," or "." marks, or by blanks before three digits.
std::optional<std::int64_t> grouped_value(std::string_view text) {
    const auto digits = grouped_digits(text);
    if (!digits) return std::nullopt;
    // A value too large for signed 64 bits gives nothing, so twenty nines after a sign are refused
    // rather than wrapped.
    return parse_i64_digits(*digits);
}

// The text split at its only ".", or nothing when it has none or several.
std::optional<std::pair<std::string_view, std::string_view>> split_at_point(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, dot), text.substr(dot + 1)};
}

std::optional<std::string> with_scale(std::string_view number, std::string_view scale, const Currency& cur) {
    std::string out;
    if (number.find('.') == std::string_view::npos) {
        const auto value = grouped_value(number);
        if (!value) return std::nullopt;
        out = number_to_words(*value);
    } else {
        // Several "." would leave the scale word unread.
        const auto pieces = split_at_point(number);
        if (!pieces) return std::nullopt;
        // The whole part must be bare digits here, unlike the branch without a point: "1,000.5
        // lakh" is refused. The fraction is spelled digit by digit and not turned into minor
        // units, so "1.5 crore" starts "ek dashmlav paanch".
        const auto value = parse_i64_digits(pieces->first);
        if (!value || !is_ascii_digits(pieces->second)) return std::nullopt;
        out = number_to_words(*value) + " dashmlav " + spell_digits(pieces->second);
    }
    // The plural follows a scale word even after one: "1 lakh" gives "ek lakh rupaye".
    return out.append(" ").append(scale).append(" ").append(cur.major_plural);
}

// The amount after a sign or before one.
std::optional<std::string> amount(std::string_view text, const Currency& cur) {
    return read_amount_with_scale(
        text, SCALE_WORDS, [&](std::string_view number, std::string_view scale) { return with_scale(number, scale, cur); },
        [&](std::string_view plain) { return read_amount(plain, cur); });
}

}  // namespace

std::string speak_amount(std::int64_t units, std::int64_t cents, const Currency& cur) {
    const std::string_view minor = cents == 1 ? cur.minor_singular : cur.minor_plural;
    if (units == 0 && cents == 0) return "shunya " + std::string(cur.major_plural);
    // Zero whole units are left unsaid when there are cents: 0 and 1 give just "ek paisa".
    if (units == 0) return number_to_words(cents) + " " + std::string(minor);
    std::string out = number_to_words(units) + " " + std::string(units == 1 ? cur.major_singular : cur.major_plural);
    if (cents != 0) out.append(" aur ").append(number_to_words(cents)).append(" ").append(minor);
    return out;
}

std::optional<std::string> read_amount(std::string_view text, const Currency& cur) {
    std::optional<std::int64_t> units;
    std::int64_t cents = 0;
    if (const auto pieces = split_at_point(text)) {
        const auto [integer, fraction] = *pieces;
        // A point alone is no amount; the fraction is digits only.
        if ((integer.empty() && fraction.empty()) || !std::all_of(fraction.begin(), fraction.end(), is_ascii_digit))
            return std::nullopt;
        // An empty whole part counts as zero, so ".5" is fifty minor units.
        units = integer.empty() ? 0 : grouped_value(integer);
        // The fraction is cut, not rounded: "5" gives 50 and "999" gives 99, so the cents never
        // carry into the units.
        cents = cents_of(fraction);
    } else {
        // Text with no point or with several lands here, which is why "1.000.000" is read as ten
        // lakh while "1.999" is one unit and 99 cents.
        units = grouped_value(text);
    }
    if (!units) return std::nullopt;
    return speak_amount(*units, cents, cur);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    for (const auto& [sign, cur] : TRAILING_SIGNS) {
        if (token.size() < 3 || !token.ends_with(sign)) continue;
        // A refused amount does not end the search: the loop goes on, and the leading signs still
        // get their turn.
        if (auto spoken = amount(trim_whitespace(token.substr(0, token.size() - sign.size())), cur)) return spoken;
    }
    for (const auto& [sign, cur] : LEADING_SIGNS) {
        // The first sign that matches decides, even when its amount is refused. With "Rs" ahead of
        // "Rs.", the text "Rs.5" would leave ".5" and be read as fifty paise.
        if (token.starts_with(sign)) return amount(trim_whitespace(token.substr(sign.size())), cur);
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::hi::money
