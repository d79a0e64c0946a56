/*
 * Reads a spoken time by peeling its ending off and matching what is left. The token is trimmed
 * and lower-cased, a zone is cut from the end, then a period, and the remaining words are tried
 * against one phrase shape after another until one answers. Whether an ending was found matters
 * later, because the looser shapes are accepted only with one. Matching is done on the lower-cased
 * text, and pieces that must keep their written case are mapped back to the token. Scores take a
 * separate path that shares just the number reader and the range check.
 */
#include "textnorm/itn/en/Time.h"

#include <limits>
#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::time {

// An empty ending in ZONES, PERIODS or COUNT_UNITS would match every text, since ends_with is true
// for an empty string.
static_assert(filled(ZONES) && filled(PERIODS) && filled(HOURS) && filled(COUNT_UNITS));

namespace {

std::optional<std::int64_t> read(std::string_view text) {
    const auto value = cardinal::words_to_number(text);
    // The bounds are tested before the cast, so a larger number gives nothing instead of a wrapped
    // hour or count.
    if (!value || *value > std::numeric_limits<std::int64_t>::max() || *value < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// The hour before the one spoken: a quarter to one is 12:45.
std::int64_t hour_before(std::int64_t x) { return x == 1 ? 12 : x - 1; }

// Both ends are included, and a missing value is out of range, so callers may dereference the
// value once this is true.
bool in_range(std::optional<std::int64_t> v, std::int64_t low, std::int64_t high) { return v && *v >= low && *v <= high; }

// The token's characters behind a piece of the lower-cased token.
std::string_view source_of(const LowerCased& lowered, std::string_view piece) {
    // The piece must be a view into lowered.text(), because its offset comes from subtracting
    // pointers. The offset still goes through source_range, as lower-casing can change a
    // character's length.
    const auto from = static_cast<std::size_t>(piece.data() - lowered.text().data());
    const auto range = lowered.source_range(from, from + piece.size());
    return range ? lowered.source().substr(range->first, range->second - range->first) : std::string_view();
}

// Blanks are skipped, so "P M" passes like "PM", while any other character that is no capital
// fails. A text without characters passes.
bool all_letters_capital(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_code_point(text, pos);
        if (c == U' ') continue;
        if (!is_capital_letter(c)) return false;
    }
    return true;
}

std::string without_blanks(std::string_view text) { return replace_all(text, " ", ""); }

// The form of a count after an hour word: "thirty", "oh five", "forty five".
std::optional<std::int64_t> count_after_hour(const std::vector<std::string_view>& words) {
    // The first word is the hour, which the caller looks up itself. In "five thirty" only "thirty"
    // is read here.
    if (words.size() == 2) {
        const auto m = read(words[1]);
        return in_range(m, 0, 59) ? m : std::nullopt;
    }
    if (words.size() == 3) {
        if (words[1] == "o" || words[1] == "oh") {
            const auto m = read(words[2]);
            return in_range(m, 0, 9) ? m : std::nullopt;
        }
        // The unit is held to nine, so "forty five" reads as 45 but "forty twelve" is refused.
        const bool tens = words[1] == "twenty" || words[1] == "thirty" || words[1] == "forty" || words[1] == "fifty";
        const auto unit = lookup(HOURS, words[2]);
        if (tens && unit && *unit <= 9) {
            const auto m = read(std::string(words[1]) + " " + std::string(words[2]));
            return in_range(m, 0, 59) ? m : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_score(std::string_view span) {
    const auto words = split_whitespace(trim_whitespace(span));
    std::size_t i = 0;
    if (words.empty() || !contains(SCORE_WORDS, ascii_lower(words[i]))) return std::nullopt;
    std::string out(words[i++]);
    if (i < words.size() && contains(SCORE_LINKS, ascii_lower(words[i]))) (out += ' ') += words[i++];
    // Exactly three words must remain, so each count is a single word. In "score was three to one"
    // two words are consumed first, and the other three give "3-1".
    if (words.size() != i + 3 || ascii_lower(words[i + 1]) != "to") return std::nullopt;
    const auto a = read(ascii_lower(words[i])), b = read(ascii_lower(words[i + 2]));
    if (!in_range(a, 0, 999) || !in_range(b, 0, 999)) return std::nullopt;
    return out + " " + std::to_string(*a) + "-" + std::to_string(*b);
}

std::string format_clock_time(std::int64_t hour, std::int64_t minute, std::string_view period, std::string_view zone) {
    std::string out = at_least_two_digits(hour) + ":" + at_least_two_digits(minute);
    if (!period.empty()) out.append(" ").append(period);
    if (!zone.empty()) out.append(" ").append(zone);
    return out;
}

std::optional<std::string> parse(std::string_view token) {
    // The views t and the words split from it all point into this object, which is what lets
    // source_of find their place in the token.
    const LowerCased lowered(trim_whitespace(token));
    std::string_view t = lowered.text();

    std::string z;
    // The zone goes first because it stands outside the period: in "five p m g m t" the period is
    // at the end only once the zone is cut.
    for (std::string_view zone : ZONES) {
        if (!t.ends_with(zone)) continue;
        // The zone keeps the token's case and loses its blanks, so "G M T" becomes "GMT" and "g m
        // t" becomes "gmt".
        z = without_blanks(source_of(lowered, t.substr(t.size() - zone.size())));
        t = trim_whitespace(t.substr(0, t.size() - zone.size()));
        break;
    }
    std::string p;
    for (std::size_t i = 0; i < PERIODS.size(); ++i) {
        const auto& [ending, written] = PERIODS[i];
        if (!t.ends_with(ending)) continue;
        p = written;
        // The index test relies on the order of PERIODS, whose first four rows are the short
        // forms. "five P M" gives "P.M.", while a phrase such as "in the evening" stays small.
        if (i < 4 && all_letters_capital(source_of(lowered, t.substr(t.size() - ending.size()))))
            p = ascii_upper(written);
        t = trim_whitespace(t.substr(0, t.size() - ending.size()));
        break;
    }
    const bool marked = !p.empty() || !z.empty();
    // Unmarked, every form begins with its hour or its count, or with "quarter" or "half".
    if (!marked) {
        std::size_t pos = 0;
        const std::string_view first = next_word(t, pos);
        if (!cardinal::is_reading_word(first) && !lookup(HOURS, first) && first != "quarter" && first != "half")
            return std::nullopt;
    }

    // Hours run from 0 to 24, from 1 where the time is counted back from the hour.
    if (t.starts_with("quarter past ")) {
        // 13 is the length of "quarter past ". An hour that does not read or is out of range falls
        // through to the later shapes.
        if (const auto x = read(t.substr(13)); in_range(x, 0, 24)) return format_clock_time(*x, 15, p, z);
    }
    if (t.starts_with("half past ")) {
        if (const auto x = read(t.substr(10)); in_range(x, 0, 24)) return format_clock_time(*x, 30, p, z);
    }
    for (std::string_view ending : {std::string_view(" o'clock"), std::string_view(" oclock")}) {
        if (!t.ends_with(ending)) continue;
        if (const auto x = read(t.substr(0, t.size() - ending.size())); in_range(x, 0, 24))
            return format_clock_time(*x, 0, p, z);
    }
    if (t.starts_with("quarter to ")) {
        // Hour 0 is refused here, because counting back from it would give -1.
        if (const auto x = read(t.substr(11)); in_range(x, 1, 24)) return format_clock_time(hour_before(*x), 45, p, z);
    }

    const std::size_t to = t.find(" to ");
    // A second " to " rules this shape out, as the split between count and hour would be unclear.
    if (to != std::string_view::npos && t.find(" to ", to + 1) == std::string_view::npos) {
        std::string_view left = t.substr(0, to);
        bool counted = false;
        for (std::string_view unit : COUNT_UNITS) {
            if (left.ends_with(unit)) {
                left.remove_suffix(unit.size());
                counted = true;
                break;
            }
        }
        const auto x = read(t.substr(to + 4));
        const auto m = read(left);
        if (m && x) {
            // Unmarked and without "minutes", only counts of five are said before an hour: "three to
            // one" is a score or a ratio, "ten to one" 12:50.
            const bool clockCount = marked || counted || *m % 5 == 0;
            // "ten to one" gives hour 12 and minute 60 - 10 = 50. A count of 0 is refused because
            // it would give minute 60. With a period, "three to one pm" passes too and gives
            // "12:57 p.m.".
            if (clockCount && in_range(m, 1, 59) && in_range(x, 1, 24)) return format_clock_time(hour_before(*x), 60 - *m, p, z);
        } else if (x && marked) {
            // "meet at ten to five pm": the words before the count stay as they were written.
            const auto words = split_whitespace(left);
            if (!words.empty()) {
                // For "meet at ten to five pm" the last word before "to" gives 10, the hour goes
                // back to 4, and the result is "meet at 04:50 p.m.".
                const auto last = read(words.back());
                if (in_range(last, 1, 59) && in_range(x, 1, 24)) {
                    // The word is a view into t, so the pointer difference is its offset there,
                    // and everything before it is copied from the token in its written case.
                    const auto count_at = static_cast<std::size_t>(words.back().data() - t.data());
                    const std::string_view written = source_of(lowered, t.substr(0, count_at));
                    if (!written.empty()) {
                        const std::string_view before = trim_whitespace(written);
                        const std::string clock = format_clock_time(hour_before(*x), 60 - *last, p, z);
                        return before.empty() ? clock : std::string(before) + " " + clock;
                    }
                }
            }
        }
    }

    const auto words = split_whitespace(t);
    // Two hours sharing one period: "six and seven pm" is "6 and 7 p.m.", each hour as a number.
    if (words.size() == 3 && marked && (words[1] == "and" || words[1] == "or")) {
        const auto a = read(words[0]), b = read(words[2]);
        if (in_range(a, 1, 12) && in_range(b, 1, 12)) {
            std::string out = std::to_string(*a) + " " + std::string(source_of(lowered, words[1])) + " " + std::to_string(*b);
            if (!p.empty()) out.append(" ").append(p);
            if (!z.empty()) out.append(" ").append(z);
            return out;
        }
    }
    // A lone number is a time only with a period or zone: "five pm" gives "05:00 p.m.", plain
    // "five" gives nothing.
    if (words.size() == 1 && marked) {
        if (const auto h = read(words[0]); in_range(h, 1, 24)) return format_clock_time(*h, 0, p, z);
    }
    if (words.size() >= 2) {
        if (const auto h = lookup(HOURS, words[0])) {
            if (const auto m = count_after_hour(words)) {
                // Without a period or zone, ten to twelve accept only counts up to nine: "eleven
                // oh five" gives "11:05" and "nine thirty" gives "09:30", but "eleven fifty" gives
                // nothing.
                if (!marked && *h >= 10 && *m > 9) return std::nullopt;
                return format_clock_time(*h, *m, p, z);
            }
        }
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::en::time
