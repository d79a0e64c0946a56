/*
 * Rewrites the dates in a text by walking its words once and testing a few shapes at each
 * position. Each shape that matches appends its written form to the output and returns the
 * position after the words it used; returning nothing means that no date starts there. The shapes
 * are tried in a fixed order: a year word, a month name, then a number judged by the word right
 * after it. One NumberRuns built over the whole text serves these lookups.
 */
#include "textnorm/itn/hi/Date.h"

#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/NumberRuns.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::date {

static_assert(filled(MONTHS));

namespace {

using Words = std::span<const std::string_view>;

constexpr std::string_view kOf = "की";
constexpr std::string_view kFrom = "से";
constexpr std::string_view kUntil = "तक";

bool is_year_word(std::string_view w) { return w == "सन" || w == "वर्ष"; }

bool is_day(std::int64_t v) { return v >= 1 && v <= 31; }

// The end comes back with the value because callers look for an era word or resume the walk there.
std::optional<std::pair<std::size_t, std::int64_t>> number_run(const NumberRuns& runs, std::size_t k) {
    const std::size_t e = runs.number_end(k);
    const auto v = runs.read(k, e);
    if (!v) return std::nullopt;
    return std::make_pair(e, *v);
}

std::string n(std::int64_t v) { return cardinal::to_devanagari(v); }

// "N(y)", or "N(y) E" with an era.
std::string year_with_era(std::int64_t year, std::optional<std::string_view> era) {
    std::string out = n(year);
    if (era) out.append(" ").append(*era);
    return out;
}

}  // namespace

bool is_hindi_month(std::string_view word) { return contains(MONTHS, word); }

// The returned position can be used directly as the next one, since it stays at k when no era
// matches. "ईसा" counts only with "पूर्व" after it.
std::pair<std::size_t, std::optional<std::string_view>> era_suffix(Words words, std::size_t k) {
    if (k < words.size()) {
        if (words[k] == "ईसा" && k + 1 < words.size() && words[k + 1] == "पूर्व") return {k + 2, "ई.पू."};
        if (words[k] == "ईसवी" || words[k] == "ईस्वी") return {k + 1, "ई."};
    }
    return {k, std::nullopt};
}

std::optional<std::pair<std::size_t, std::int64_t>> take_number_run(Words words, std::size_t k) {
    return number_run(NumberRuns(words), k);
}

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t count = words.size();
    const NumberRuns runs(words);
    // The day and month, then ", " and the year with its era, if any.
    auto append_date = [&](std::string& out, std::string_view first, std::string_view second, std::size_t year_at) {
        append_word(out, first);
        out.append(" ").append(second);
        const auto year = number_run(runs, year_at);
        // Without a readable year the day and month still stand, and the walk goes on right after
        // them.
        if (!year) return year_at;
        const auto [k, era] = era_suffix(words, year->first);
        // The comma goes straight onto the month; append_word then starts the year as a new word.
        out += ',';
        append_word(out, year_with_era(year->second, era));
        return k;
    };
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        const std::string_view w = words[i];
        // An era word after the number is not taken here; the walk resumes on it.
        if (is_year_word(w) && i + 1 < count) {
            if (const auto run = number_run(runs, i + 1)) {
                append_word(out, w);
                append_word(out, n(run->second));
                return run->first;
            }
        }
        if (is_hindi_month(w)) {
            // "की" is dropped from the output, and the number after it is not held to the range of
            // days.
            if (i + 2 < count && words[i + 1] == kOf) {
                if (const auto run = number_run(runs, i + 2)) {
                    append_word(out, w);
                    append_word(out, n(run->second));
                    return run->first;
                }
            }
            if (i + 1 >= count) return std::nullopt;
            if (const auto run = number_run(runs, i + 1)) {
                append_word(out, w);
                out.append(" ").append(n(run->second));
                return run->first;
            }
            // The run from the day has no value: the day is read alone, and a year must follow.
            const auto day = cardinal::word_to_value(words[i + 1]);
            if (!day || !is_day(*day) || i + 2 >= count || !number_run(runs, i + 2)) return std::nullopt;
            return append_date(out, w, n(*day), i + 2);
        }
        const std::size_t e = runs.number_end(i);
        // The end must lie before the last position is passed, because words[e] decides the shape
        // below; a number that closes the text is therefore left alone.
        const auto v = e > i && e < count ? runs.read(i, e) : std::nullopt;
        if (!v) return std::nullopt;
        // A day before a month: a number out of the days' range stays as spoken.
        if (is_hindi_month(words[e])) {
            if (!is_day(*v)) return std::nullopt;
            return append_date(out, n(*v), words[e], e + 1);
        }
        // "दस से बीस ईसवी तक" gives "१०-२० ई. तक": "से" turns into the hyphen, the era is looked
        // up only after the second number, and "तक" is kept when it comes next.
        if (words[e] == kFrom) {
            if (const auto to = number_run(runs, e + 1)) {
                const auto [k, era] = era_suffix(words, to->first);
                append_word(out, n(*v));
                out.append("-").append(n(to->second));
                if (era) out.append(" ").append(*era);
                if (k >= count || words[k] != kUntil) return k;
                out.append(" ").append(kUntil);
                return k + 1;
            }
        }
        // A number followed by neither a month nor a readable range is rewritten only if an era
        // word comes directly after it.
        const auto [k, era] = era_suffix(words, e);
        if (!era) return std::nullopt;
        append_word(out, n(*v));
        out.append(" ").append(*era);
        return k;
    });
}

}  // namespace lexwright::itn::hi::date
