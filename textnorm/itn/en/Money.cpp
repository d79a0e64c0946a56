/*
 * Rewrites a spoken amount in won, yen, yuan or dollars and cents as figures with the currency
 * sign or name. parse trims and lower-cases the text, turns away what does not open like an amount
 * or names two of them, and then asks one reader per form in a fixed order, the first answer
 * winning. The readers share no state: each cuts the lower-cased view at its own unit words and
 * has the remaining words read as numbers. A reader that gives nothing passes the text on to the
 * next one.
 */
#include "textnorm/itn/en/Money.h"

#include <span>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::money {

static_assert(filled(SCALES));

namespace {

using Text = std::optional<std::string>;

// Cuts at the first occurrence. When the pattern is absent, find gives npos and the whole text
// comes back, so the callers test for the pattern beforehand.
std::string_view before(std::string_view text, std::string_view pattern) {
    return text.substr(0, text.find(pattern));
}

// " {scale} {unit}".
std::string suffix_of(std::string_view scale, std::string_view unit) {
    std::string suffix(" ");
    suffix.append(scale).append(" ").append(unit);
    return suffix;
}

// Counts matches that do not overlap; the pattern must not be empty, or the search would never
// move on. In "one point point five" the two share a space and count once, and scaled_number then
// gives nothing because "point five" is not all digit words.
std::size_t count(std::string_view text, std::string_view pattern) {
    std::size_t n = 0;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size())) ++n;
    return n;
}

// Cents are 0 to 99: "one hundred cents" is no amount.
std::optional<std::int64_t> cents(std::string_view words) {
    const auto value = words_to_int64(words);
    if (!value || *value < 0 || *value > 99) return std::nullopt;
    return value;
}

Text dollars_and_cents(std::string_view dollars, std::int64_t cent_value) {
    const auto d = words_to_digits(dollars);
    if (!d) return std::nullopt;
    return "$" + *d + "." + at_least_two_digits(cent_value);
}

// "{whole}.{digits}" when the text holds exactly one " point ", else the digits of the whole text.
Text scaled_number(std::string_view p) {
    if (p.find(" point ") == std::string_view::npos) return words_to_digits(p);
    if (count(p, " point ") != 1) return std::nullopt;
    const std::size_t at = p.find(" point ");
    const auto whole = words_to_digits(p.substr(0, at));
    // Seven is the length of " point ". The fraction is read digit by digit, so "two point five
    // zero" keeps its last zero as "2.50".
    const auto fraction = spoken_digit_string(p.substr(at + 7));
    if (!whole || !fraction) return std::nullopt;
    return *whole + "." + *fraction;
}

// Steps 1 to 3: won, yen and yuan with a scale word.
Text asian_currency(std::string_view l) {
    // Every suffix below ends in one of the three names: look at the end once before building them.
    if (!l.ends_with("won") && !l.ends_with("yen") && !l.ends_with("yuan")) return std::nullopt;
    for (std::string_view scale : SCALES) {
        const std::string s(scale);
        if (const std::string won = suffix_of(s, "won"); l.ends_with(won)) {
            if (const auto n = words_to_digits(before(l, won))) return "₩" + *n + " " + s;
        }
        if (const std::string yen = suffix_of(s, "yen"); l.ends_with(yen)) {
            if (const auto n = words_to_digits(before(l, yen))) return "¥" + *n + " " + s;
        }
        // Yuan keeps its name behind the number: "one point five million yuan" gives "1.5 million
        // yuan".
        if (const std::string yuan = suffix_of(s, "yuan"); l.ends_with(yuan)) {
            const std::string_view p = before(l, yuan);
            const Text n = count(p, " point ") == 1 ? scaled_number(p) : words_to_digits(p);
            if (n) return *n + " " + s + " yuan";
        }
    }
    return std::nullopt;
}

// Step 4: dollars with a scale word, which keeps the case it was written in.
Text scaled_dollars(const LowerCased& lowered, std::string_view l) {
    if (!l.ends_with(" dollars")) return std::nullopt;
    for (std::string_view scale : SCALES) {
        const std::string suffix = suffix_of(scale, "dollars");
        if (!l.ends_with(suffix)) continue;
        const std::size_t at = l.size() - suffix.size();
        // at is the space before the scale word, so the word starts one further on. Its place in
        // the original text is looked up to copy it as written: "five Million dollars" gives "$5
        // Million".
        const auto range = lowered.source_range(at + 1, at + 1 + scale.size());
        const auto n = scaled_number(l.substr(0, at));
        if (!range || !n) continue;
        std::string written = "$";
        written.append(*n).append(" ").append(lowered.source().substr(range->first, range->second - range->first));
        return written;
    }
    return std::nullopt;
}

// Steps 5 and 6: dollars with a point.
Text point_dollars(std::string_view l) {
    if (l.ends_with(" dollars") && l.find(" point ") != std::string_view::npos) {
        const std::string_view p = before(l, " dollars");
        const std::size_t at = p.find(" point ");
        // "five point dollars" gets here: its " point " needs the space that the cut at " dollars"
        // took away, so no fraction is left.
        if (at == std::string_view::npos) return std::nullopt;
        std::string whole;
        if (at > 0) {
            const auto h = words_to_digits(p.substr(0, at));
            if (!h) return std::nullopt;
            whole = *h;
        }
        const auto f = spoken_digit_string(p.substr(at + 7));
        if (!f) return std::nullopt;
        return "$" + whole + "." + *f;
    }
    // "point " and " dollars" take 6 and 8 characters. "point dollars" passes both tests with only
    // 13 because they share a space, and the length test keeps the subtraction from wrapping below
    // zero. "point five dollars" leaves "five" and gives "$.5".
    if (l.starts_with("point ") && l.ends_with(" dollars") && l.size() >= 14) {
        const auto f = spoken_digit_string(l.substr(6, l.size() - 6 - 8));
        if (f) return "$." + *f;
    }
    return std::nullopt;
}

// Step 7: dollars, a connector and cents.
Text connected_cents(std::string_view l) {
    // The longest connector stands first: " dollars and " also occurs inside it, and cutting there
    // would leave "united states" among the number words.
    for (std::string_view connector : {" united states dollars and ", " dollar and ", " dollars and "}) {
        const std::size_t at = l.find(connector);
        if (at == std::string_view::npos) continue;
        const std::string_view after = l.substr(at + connector.size());
        if (!after.ends_with(" cents") && !after.ends_with(" cent")) continue;
        const auto c = cents(before(after, " cent"));
        if (!c) return std::nullopt;
        return dollars_and_cents(l.substr(0, at), *c);
    }
    return std::nullopt;
}

// Step 8: dollars followed by cents without a connector.
Text bare_cents(std::string_view l) {
    const std::size_t at = l.find(" dollars ");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = l.substr(at + 9);
    const auto c = cents(rest.ends_with(" cents") ? before(rest, " cents") : rest);
    // Without the word "cents" the tail must be at least 1: "five dollars twenty" gives "$5.20",
    // but "five dollars zero" gives nothing.
    if (!c || (!rest.ends_with(" cents") && *c < 1)) return std::nullopt;
    return dollars_and_cents(l.substr(0, at), *c);
}

Text whole_dollars(std::string_view l) {
    for (std::string_view unit : {" dollar", " dollars"}) {
        if (!l.ends_with(unit)) continue;
        if (const auto a = dollar_amount(before(l, unit))) return "$" + std::to_string(*a);
    }
    return std::nullopt;
}

Text only_cents(std::string_view l) {
    if (l == "one cent") return "$0.01";
    if (!l.ends_with(" cents")) return std::nullopt;
    const auto c = cents(before(l, " cents"));
    if (!c) return std::nullopt;
    return "$0." + at_least_two_digits(*c);
}

// An amount names its currency once, and its cents once: "five dollars, ten dollars" is two amounts,
// and no reading of one of them stands for both.
bool names_one_amount(std::string_view l) {
    int currencies = 0;
    int cent_words = 0;
    for (std::size_t pos = 0;;) {
        std::string_view w = next_word(l, pos);
        if (w.empty()) break;
        while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == '.' || w.back() == ':')) w.remove_suffix(1);
        if (w == "dollar" || w == "dollars" || w == "won" || w == "yen" || w == "yuan") ++currencies;
        if (w == "cent" || w == "cents") ++cent_words;
    }
    return currencies <= 1 && cent_words <= 1;
}

}  // namespace

// Tries two colloquial readings before the plain one; a reading whose range test fails falls
// through to the next. "twelve hundred" is 12 * 100, and "five fifty" is 5 * 100 + 50.
std::optional<std::int64_t> dollar_amount(std::string_view text) {
    const auto words = split_whitespace(text);
    if (words.size() >= 2 && words.back() == "hundred") {
        // Only a number below one hundred multiplies: "two thousand five hundred" is read whole.
        const auto v = words_to_int64(join_words(std::span(words).first(words.size() - 1)));
        if (v && *v >= 1 && *v <= 99) return *v * 100;
    }
    if (words.size() >= 2) {
        const auto d = cardinal::digit_of_word(words.front());
        // A leading zero makes no hundreds, and the rest must have two digits, so "five five" is
        // not taken here as 505.
        if (d && *d != '0') {
            const auto r = words_to_int64(join_words(std::span(words).subspan(1)));
            if (r && *r >= 10 && *r <= 99) return (*d - '0') * 100 + *r;
        }
    }
    return words_to_int64(text);
}

std::optional<std::string> spoken_digit_string(std::string_view text) {
    std::string digits;
    for (std::string_view w : split_whitespace(text)) {
        const auto d = cardinal::digit_of_word(w);
        if (!d) return std::nullopt;
        digits += *d;
    }
    return digits;
}

std::optional<std::string> parse(std::string_view text) {
    const LowerCased lowered(trim_whitespace(text));
    const std::string_view l = lowered.text();
    // whole_dollars would otherwise write this as "$1"; "one dollar" is still read.
    if (l == "one dollars") return std::nullopt;
    // Every amount begins with its number, or with "point".
    std::size_t pos = 0;
    if (const std::string_view first = next_word(l, pos); !cardinal::is_reading_word(first) && first != "point")
        return std::nullopt;
    if (!names_one_amount(l)) return std::nullopt;
    // The scaled forms go before whole_dollars, which would write "five million dollars" as
    // "$5000000" instead of "$5 million".
    if (auto written = asian_currency(l)) return written;
    if (auto written = scaled_dollars(lowered, l)) return written;
    for (auto form : {point_dollars, connected_cents, bare_cents, whole_dollars, only_cents})
        if (auto written = form(l)) return written;
    return std::nullopt;
}

}  // namespace lexwright::itn::en::money
