/*
 * Reads two values joined by a sign as one phrase, such as "five to ten". parse handles the "mid-"
 * prefix, then looks for "+", "x" and "-" in that order and cuts the token at the first one found.
 * A dash has many meanings, so dash tries the readings of the other rules in a fixed order and
 * ends with two plain cardinals. If either side of the chosen reading fails, the whole range gives
 * nothing or the next reading is tried, never half a phrase.
 */
#include "textnorm/tn/en/Range.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Time.h"

namespace lexwright::tn::en::range {

// An empty entry would make money_side accept any text, since every string starts with the empty
// one.
static_assert(filled(CURRENCY_SIGNS));

namespace {

// Both are views into the token and are valid only as long as its text.
struct Sides {
    std::string_view left, right;
};

Sides split_at(std::string_view token, std::size_t at, std::size_t width) {
    return {trim_whitespace(token.substr(0, at)), trim_whitespace(token.substr(at + width))};
}

// "a middle b" of the two readings; the right side is read only when the left one answers.
template <class Read>
std::optional<std::string> joined(const std::optional<std::string>& a, std::string_view middle, Read readRight,
                                  std::string_view right) {
    if (!a) return std::nullopt;
    const auto b = readRight(right);
    if (!b) return std::nullopt;
    std::string out;
    // The 2 stands for the blanks around the middle word.
    out.reserve(a->size() + middle.size() + b->size() + 2);
    out.append(*a).append(" ").append(middle).append(" ").append(*b);
    return out;
}

// "a middle b" of two cardinals, the right one written straight after the left.
std::optional<std::string> cardinals(std::string_view left, std::string_view middle, std::string_view right) {
    // The right side is written into the same string; if it has no reading, the half-built phrase
    // is dropped.
    auto out = cardinal::parse(left);
    if (!out) return std::nullopt;
    out->append(" ").append(middle).append(" ");
    if (!cardinal::append_words(*out, right)) return std::nullopt;
    return out;
}

bool money_side(std::string_view side) {
    return std::any_of(CURRENCY_SIGNS.begin(), CURRENCY_SIGNS.end(), [&](std::string_view s) { return side.starts_with(s); });
}

// "1990s", "'90s".
bool decade_side(std::string_view side) {
    if (!side.ends_with('s')) return false;
    std::string_view digits = side.substr(0, side.size() - 1);
    if (digits.starts_with('\'')) digits.remove_prefix(1);
    return !digits.empty() && is_ascii_digits(digits);
}

// The order settles what a dash means. Two money sides, a right side with a unit and two decades
// each commit to their reading, while a failed time reading lets the later ones try.
std::optional<std::string> dash(std::string_view left, std::string_view right) {
    // Three or five digits, "-" and four: a telephone number ("555-0199"), left to its rule.
    if ((left.size() == 3 || left.size() == 5) && right.size() == 4 && is_ascii_digits(left) && is_ascii_digits(right)) {
        return std::nullopt;
    }
    if (money_side(left) && money_side(right)) return joined(money::parse(left), "to", money::parse, right);
    if (auto both = joined(time::parse(left), "to", time::parse, right)) return both;
    // The unit stands on the right only, so in "5-10 km" the left side is read as a bare number.
    if (auto measure = measure::parse(right)) {
        auto spoken = cardinal::parse(left);
        if (!spoken) return std::nullopt;
        return spoken->append(" to ").append(*measure);
    }
    if (decade_side(left) && decade_side(right)) return joined(date::parse(left), "to", date::parse, right);
    if (left.size() == 4 && is_ascii_digits(left) && is_ascii_digits(right)) {
        // Called only with four ASCII digits, at most 9999, so the parse has a value to
        // dereference.
        const auto year = [](std::string_view digits) { return date::verbalize_year(*parse_digits<std::uint32_t>(digits)); };
        // A long right side is spelled straight after the year: its words are written once.
        std::string out = year(left).append(" to ");
        // "1990-1995" reads both sides as years; in "1990-12" the right side is a cardinal.
        if (right.size() == 4) return out.append(year(right));
        if (!cardinal::append_words(out, right)) return std::nullopt;
        return out;
    }
    return cardinals(left, "to", right);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    // Must come before the search for "-", which would cut the token after "mid".
    if (token.starts_with("mid-")) {
        const auto date = date::parse(token.substr(4));
        if (!date) return std::nullopt;
        return "mid " + *date;
    }
    // A "+" with text on both sides is final, whereas a failed "x" reading below goes on to the
    // dash.
    if (const std::size_t plus = token.find('+'); plus != std::string_view::npos) {
        const Sides s = split_at(token, plus, 1);
        if (!s.left.empty() && !s.right.empty()) return cardinals(s.left, "plus", s.right);
    }
    if (const std::size_t x = token.find('x'); x != std::string_view::npos) {
        const Sides s = split_at(token, x, 1);
        if (!s.left.empty() && !s.right.empty())
            if (auto both = cardinals(s.left, "by", s.right)) return both;
    }
    // The first "-" is the cut, so "-5-10" has an empty left side and gives nothing.
    const std::size_t minus = token.find('-');
    if (minus == std::string_view::npos) return std::nullopt;
    const Sides s = split_at(token, minus, 1);
    if (s.left.empty() || s.right.empty()) return std::nullopt;
    return dash(s.left, s.right);
}

}  // namespace lexwright::tn::en::range
