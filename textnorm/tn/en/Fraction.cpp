/*
 * Speaks a token with a slash as a fraction or mixed number, or as two numbers in a row when
 * nothing marks the second as a denominator. `parse` closes the blanks beside the slash, so that a
 * blank still left parts a whole number from its fraction, and hands the fraction to
 * `simple_fraction_words`, which picks the wording from the denominator. An empty result means
 * that the token is not of this form.
 */
#include "textnorm/tn/en/Fraction.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"

namespace lexwright::tn::en::fraction {

namespace {

// "16th" reads as 16, and so does "4st": the suffix need not suit the number.
std::string_view drop_ordinal_suffix(std::string_view d) {
    // At least one character must stand before the suffix: a bare "th" would leave no digits, and
    // the digit test below accepts an empty text.
    if (d.size() < 3) return d;
    const std::string suffix = ascii_lower(d.substr(d.size() - 2));
    if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return d;
    const std::string_view digits = d.substr(0, d.size() - 2);
    return std::all_of(digits.begin(), digits.end(), is_ascii_digit) ? digits : d;
}

// `from` must not be empty, or the search would stay at one place. Replaced text is not searched
// again.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out.append(s.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    return out.append(s.substr(start));
}

}  // namespace

bool is_fraction(std::int64_t n, std::int64_t d) {
    if (d >= 2 && d <= 10) return n >= -9 && n <= 9;
    return (d == 100 || d == 1000) && n > -d && n < d;
}

std::optional<std::string> simple_fraction_words(std::string_view text, bool mixed) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto n = parse_i64(trim_whitespace(text.substr(0, slash)));
    if (!n) return std::nullopt;
    const std::string_view written = trim_whitespace(text.substr(slash + 1));
    const std::string_view digits = drop_ordinal_suffix(written);
    const auto d = parse_i64(digits);
    if (!d) return std::nullopt;
    const std::string numerator = number_to_words(*n);
    if (*d == 1) return numerator + " over one";
    // Equal lengths mean that no ordinal ending was dropped. "5/16th" therefore skips the range
    // test and stays a fraction, while "5/16" becomes two numbers.
    if (digits.size() == written.size() && !is_fraction(*n, *d)) {
        // "24/7", "9/11": two numbers side by side.
        if (mixed) return std::nullopt;
        return numerator + " " + number_to_words(*d);
    }
    if (*n == 1 && mixed && *d == 2) return std::string("a half");
    // The index is the denominator less 2, so 3/4 takes entry 2 and gives "three quarters".
    if (*d >= 2 && *d <= 4) {
        const auto& words = DENOMINATORS[static_cast<std::size_t>(*d - 2)];
        return numerator + " " + std::string(*n == 1 ? words.singular : words.plural);
    }
    std::string ordinal = ordinal::number_to_ordinal_words(*d);
    if (*n != 1) ordinal += 's';
    return numerator + " " + ordinal;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.find('/') == std::string_view::npos) return std::nullopt;
    // "2 3 / 4" becomes "2 3/4" here, so the first blank found next is the one after the whole
    // number.
    const std::string closed = replace_all(replace_all(token, " /", "/"), "/ ", "/");
    const std::size_t space = closed.find(' ');
    if (space == std::string::npos) return simple_fraction_words(closed, false);
    const std::string_view whole = trim_whitespace(std::string_view(closed).substr(0, space));
    const auto value = parse_i64(whole);
    if (!value) return std::nullopt;
    const auto fraction = simple_fraction_words(trim_whitespace(std::string_view(closed).substr(space + 1)), true);
    if (!fraction) return std::nullopt;
    return number_to_words(*value) + " and " + *fraction;
}

}  // namespace lexwright::tn::en::fraction
