/*
 * Rewrites spoken clock times, trying the patterns at each position from the most explicit to the
 * least: a fraction word with an hour, minutes with seconds, an hour with its hour word, and last
 * a bare pair of hour and minutes. The number runs are found once per text and shared by all the
 * patterns. A pattern that does not fit gives nothing, so the next one is tried, and a word that
 * none of them takes is copied.
 */
#include "textnorm/itn/hi/Time.h"

#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/NumberRuns.h"
#include "textnorm/itn/hi/TimeHelpers.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi::time {

namespace {

using Words = std::span<const std::string_view>;
using Unit = bool (*)(std::string_view);

constexpr std::string_view kHourWord = "घंटा";

bool is_oclock(std::string_view w) { return w == "बजे" || w == "बजकर" || w == "बजके"; }
bool is_hour(std::int64_t h) { return h >= 0 && h <= 24; }

// A count of minutes or seconds: never negative ("पौने शून्य सौ" reads as -25).
std::optional<std::pair<std::size_t, std::int64_t>> count_before(const NumberRuns& runs, Words words, std::size_t k,
                                                                 Unit is_unit) {
    // For a k past the end, number_end gives k back, so callers may pass the position after the
    // last word they read.
    const std::size_t e = runs.number_end(k);
    if (e == k || e >= words.size() || !is_unit(words[e])) return std::nullopt;
    const auto v = runs.read(k, e);
    if (!v || *v < 0) return std::nullopt;
    return std::make_pair(e + 1, *v);
}

// A word after a fraction word's hour that lets the fraction word stand for the time.
bool free_after(const NumberRuns& runs, Words words, std::size_t k) {
    return k >= words.size() || (!runs.is_number(k) && !is_hindi_unit_word(words[k]));
}

// Pattern one: the times spoken with a fraction word. The written time and the words consumed.
std::optional<std::pair<std::string, std::size_t>> fraction_time(const NumberRuns& runs, Words words, std::size_t i) {
    const std::string_view w = words[i];
    if (i + 1 >= words.size()) return std::nullopt;
    const std::string_view next = words[i + 1];
    if (w == "ढाई" || w == "डेढ़") {
        // These two words name a whole time by themselves, so no hour follows, and without an hour
        // word they stay as spoken.
        if (is_oclock(next) || next == kHourWord) return std::make_pair(std::string(w == "ढाई" ? "२:३०" : "१:३०"), 2);
        return std::nullopt;
    }
    const auto h = cardinal::word_to_value(next);
    const bool has_third = i + 2 < words.size();
    const std::string_view third = has_third ? words[i + 2] : std::string_view();
    if (w == "सवा") {
        // Stricter than the branches below: without an o'clock word after the hour, nothing is
        // written.
        if (h && *h >= 1 && *h <= 24 && has_third && is_oclock(third))
            return std::make_pair(cardinal::to_devanagari(*h) + ":१५", 3);
        return std::nullopt;
    }
    if (w == "पौन" || w == "पौने" || w == "पौना") {
        // The written hour is one less than the spoken one, "पौने चार बजे" giving "३:४५", so the
        // spoken hour starts at 2 to keep the result at 1 or more.
        if (!h || *h < 2 || *h > 24) return std::nullopt;
        const std::string piece = cardinal::to_devanagari(*h - 1) + ":४५";
        if (has_third && (is_oclock(third) || third == kHourWord)) return std::make_pair(piece, 3);
        // With no hour word the phrase may be a quantity: "पौने चार मीटर" stays as spoken, while
        // the same two words at the end of the text become a time.
        if (free_after(runs, words, i + 2)) return std::make_pair(piece, 2);
        return std::nullopt;
    }
    if (w == "साढ़े") {
        if (!h || *h < 1 || *h > 24) return std::nullopt;
        const std::string piece = cardinal::to_devanagari(*h) + ":३०";
        if (has_third && is_oclock(third)) return std::make_pair(piece, 3);
        if (free_after(runs, words, i + 2)) return std::make_pair(piece, 2);
    }
    return std::nullopt;
}

// Patterns three and four: an hour read before `ends_hour`, then minutes and seconds. With
// `needs_part`, the time counts only when minutes or seconds follow.
std::optional<std::pair<std::string, std::size_t>> hour_time(const NumberRuns& runs, Words words, std::size_t i,
                                                             bool (*ends_hour)(std::string_view), bool needs_part) {
    // Only words with a value count here, so a fraction word ends the hour's run.
    const std::size_t k = runs.value_end(i);
    if (k == i || k >= words.size() || !ends_hour(words[k])) return std::nullopt;
    const auto h = runs.read(i, k);
    // An hour out of the day's range stays as spoken.
    if (!h || !is_hour(*h)) return std::nullopt;
    // Minutes are optional, and seconds are looked for after them or, without them, right after
    // the hour word: "तीन बजे दस सेकंड" gives "३:००:१०".
    const auto minutes = count_before(runs, words, k + 1, is_hindi_minute_word);
    const std::size_t p = minutes ? minutes->first : k + 1;
    const auto seconds = count_before(runs, words, p, is_hindi_second_word);
    if (needs_part && !minutes && !seconds) return std::nullopt;
    std::optional<std::uint64_t> s;
    // count_before refuses negative values, which this cast would turn into huge numbers.
    if (seconds) s = static_cast<std::uint64_t>(seconds->second);
    const std::uint64_t m = minutes ? static_cast<std::uint64_t>(minutes->second) : 0;
    // The second member is a position in the text, not a count of words as in fraction_time;
    // process therefore returns it without adding i.
    return std::make_pair(format_hindi_time(*h, m, s), seconds ? seconds->first : p);
}

bool is_hour_word(std::string_view w) { return w == kHourWord; }

}  // namespace

std::optional<std::pair<std::size_t, std::int64_t>> number_before_unit(Words words, std::size_t k, Unit is_unit) {
    // Builds the runs of the whole span on every call; process calls count_before with its own
    // runs instead.
    return count_before(NumberRuns(words), words, k, is_unit);
}

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t n = words.size();
    const NumberRuns runs(words);
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        const std::string_view w = words[i];
        if (fraction::is_quantity_word(w)) {
            if (const auto t = fraction_time(runs, words, i)) {
                append_word(out, t->first);
                return i + t->second;
            }
        }
        if (runs.is_number(i)) {
            if (const auto minutes = count_before(runs, words, i, is_hindi_minute_word)) {
                // Both parts are required: "बीस मिनट" alone is left for the later patterns.
                if (const auto seconds = count_before(runs, words, minutes->first, is_hindi_second_word)) {
                    append_word(out, "००:" + format_hindi_time_part(static_cast<std::uint64_t>(minutes->second)) + ":" +
                                         format_hindi_time_part(static_cast<std::uint64_t>(seconds->second)));
                    return seconds->first;
                }
            }
        }
        if (runs.has_value(i)) {
            auto t = hour_time(runs, words, i, is_oclock, false);
            // "घंटा" may also close a plain duration, so it makes a time only when minutes or
            // seconds follow.
            if (!t) t = hour_time(runs, words, i, is_hour_word, true);
            if (t) {
                append_word(out, t->first);
                return t->second;
            }
        }
        // A bare hour and minutes, "तीन बीस": not after a number, nor before one or a unit.
        const auto h = cardinal::word_to_value(w);
        // "तीन बीस" gives "३:२०". Minutes start at 10, so two small numbers in a row, as in digits
        // read aloud, are not taken for a time.
        if (!h || *h < 1 || *h > 24 || i + 1 >= n) return std::nullopt;
        const auto m = cardinal::word_to_value(words[i + 1]);
        if (!m || *m < 10 || *m > 59) return std::nullopt;
        if (i + 2 < n && (runs.is_number(i + 2) || is_hindi_unit_word(words[i + 2]))) return std::nullopt;
        // The pieces hold no blank: the last one follows the output's last blank.
        const std::size_t blank = out.rfind(' ');
        // Looks at the output, since a number before the pair may already stand in digits: "५ तीन
        // बीस" stays. An empty output passes, as an empty piece is not digits.
        if (is_devanagari_digits(std::string_view(out).substr(blank == std::string::npos ? 0 : blank + 1))) return std::nullopt;
        // Looks at the input for a number still in words: in "एक तीन बीस" the last two words are
        // not split off as a time.
        if (i > 0 && runs.has_value(i - 1)) return std::nullopt;
        append_word(out, cardinal::to_devanagari(*h) + ":" + format_hindi_time_part(static_cast<std::uint64_t>(*m)));
        return i + 2;
    });
}

}  // namespace lexwright::itn::hi::time
