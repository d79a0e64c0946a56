/*
 * Reads a spoken English date and writes it with digits, or gives nothing. parse lower-cases the
 * token, drops it early when its first word can begin no date, then tries the readings in a fixed
 * order: quarter, era, decade, day of a month, month first, and a year alone. Matching runs on the
 * lower-cased words, while a second list of the words as typed serves only to give the month back
 * in its own spelling. Most readings leave their year to words_to_year, which therefore expects
 * lower-case text.
 */
#include "textnorm/itn/en/Date.h"

#include <algorithm>
#include <span>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::date {

static_assert(filled(MONTHS) && filled(QUARTERS) && filled(ERAS) && filled(DECADES) && filled(DECADE_CENTURIES) &&
              filled(YEAR_CENTURIES));

namespace {

using Text = std::optional<std::string>;
using Words = std::span<const std::string_view>;

// Adds the spoken number to the base; words that are no number and a sum beyond 64 bits both give
// nothing.
std::optional<std::int64_t> plus(std::int64_t base, std::string_view words) {
    const auto value = words_to_int64(words);
    std::int64_t sum;
    if (!value || __builtin_add_overflow(base, *value, &sum)) return std::nullopt;
    return sum;
}

// A year said from its thousand ("two thousand and five"): the rest is below a thousand, so that
// "two thousand and two thousand one" is two numbers, not the year 4001.
std::optional<std::int64_t> plus_below_thousand(std::int64_t base, std::string_view words) {
    // The callers pass 1000 or 2000 as the base, so with the value held below 1000 the plain
    // addition cannot overflow.
    const auto value = words_to_int64(words);
    if (!value || *value >= 1000) return std::nullopt;
    return base + *value;
}

// The index must not exceed the number of words. The result is a new string, so a caller that
// takes views into it has to keep it alive, as words_to_year does with r.
std::string joined_from(Words words, std::size_t first) { return join_words(words.subspan(first)); }

// The day of an ordinal answer ("21st" gives 21): 1 to 31, or nothing.
std::optional<std::int64_t> ordinal_day(std::string_view words) {
    // The ordinal rule answers in writing, so the digits are picked out of its text and the suffix
    // is dropped: "21st" leaves "21".
    const auto written = ordinal::parse(words);
    if (!written) return std::nullopt;
    std::string digits;
    for (char c : *written)
        if (is_ascii_digit(c)) digits += c;
    const auto day = parse_i64_digits(digits);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    return day;
}

// The month as typed: the first typed word that lower-cases to it.
std::string typed_month(Words typed, std::string_view month) {
    std::string buffer;
    for (std::string_view w : typed)
        if (lower_latin_view(w, buffer) == month) return std::string(w);
    // With no match the month is still written, in lower case.
    return std::string(month);
}

std::string spaced(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string out(a);
    out.append(" ").append(b);
    if (!c.empty()) out.append(" ").append(c);
    return out;
}

Text era(std::string_view t) {
    // The first table entry that ends the text decides: if no year reads before it, later entries
    // are not tried. Where one ending is the tail of another, the order of ERAS therefore matters.
    for (const auto& [ending, written] : ERAS) {
        if (!t.ends_with(ending)) continue;
        const std::string_view before = t.substr(0, t.size() - ending.size());
        const LentWords words(before);
        std::optional<std::int64_t> year;
        if (words.size() >= 2) {
            const auto first = words_to_int64(words[0]);
            const auto rest = words_to_int64(joined_from(words, 1));
            // A year said in two halves: "seven fifty" gives 7 * 100 + 50 = 750. A rest above 99
            // is no second half, and the words are then read as one number below.
            if (first && *first >= 1 && *first <= 99 && rest && *rest <= 99) year = *first * 100 + *rest;
        }
        if (!year) year = words_to_int64(before);
        if (!year) return std::nullopt;
        return std::to_string(*year) + std::string(written);
    }
    return std::nullopt;
}

Text decade(std::string_view t) {
    for (const auto& [word, value] : DECADES) {
        if (!t.ends_with(word)) continue;
        // Trimming lets the century stand apart from the decade word or be glued to it.
        const std::string_view before = trim_whitespace(t.substr(0, t.size() - word.size()));
        if (before.empty()) return std::to_string(value) + "s";
        // The two numbers are joined as text, not added: 19 and 80 give "1980s".
        if (const auto century = lookup(DECADE_CENTURIES, before)) return std::to_string(*century) + std::to_string(value) + "s";
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads "the <ordinal> of <month>", with or without a year: "the third of May two thousand five"
// gives "May 3 2005". Words after the month that are no year refuse the whole text, so nothing
// said is lost.
Text day_of_month(std::string_view t, Words typed) {
    if (!t.starts_with("the ")) return std::nullopt;
    const std::string_view rest = t.substr(4);
    const std::size_t of = rest.find(" of ");
    if (of == std::string_view::npos) return std::nullopt;
    const auto day = ordinal_day(rest.substr(0, of));
    const LentWords words(rest.substr(of + 4));
    if (!day || words.empty() || !month_name(words[0])) return std::nullopt;
    const std::string month = typed_month(typed, words[0]);
    if (words.size() == 1) return spaced(month, std::to_string(*day));
    const auto year = words_to_year(joined_from(words, 1));
    if (!year) return std::nullopt;
    return spaced(month, std::to_string(*day), std::to_string(*year));
}

// Needs at least two words, the first a month; parse checks both. An ordinal day may take up to
// three words, tried from the shortest. When the words after a day are no year, the loop goes on
// with a longer day.
Text month_and_day(Words words, Words typed) {
    const std::string month = typed_month(typed, words[0]);
    for (std::size_t k = 1; k <= 3 && k < words.size(); ++k) {
        const auto day = ordinal_day(join_words(words.subspan(1, k)));
        if (!day) continue;
        if (k + 1 == words.size()) return spaced(month, std::to_string(*day));
        if (const auto year = words_to_year(joined_from(words, k + 1)))
            return spaced(month, std::to_string(*day), std::to_string(*year));
    }
    // No ordinal fitted, so the day is read as a plain number, which here is a single word: "may
    // five two thousand five" gives day 5 and year 2005.
    const auto day = words_to_int64(words[1]);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    if (words.size() == 2) return spaced(month, std::to_string(*day));
    const auto year = words_to_year(joined_from(words, 2));
    if (!year) return std::nullopt;
    return spaced(month, std::to_string(*day), std::to_string(*year));
}

bool is_century_start(std::string_view word) { return lookup(YEAR_CENTURIES, word).has_value(); }

// Words that can close a two-word year standing alone. Units and "hundred" are left out, so
// "nineteen five" and "nineteen hundred" without a month are not taken for dates.
bool is_second_half(std::string_view word) {
    static constexpr std::array<std::string_view, 18> halves{
        "ten",    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
        "nineteen", "twenty", "thirty", "forty",  "fifty",    "sixty",   "seventy", "eighty",    "ninety"};
    return contains(halves, word);
}

// Without a month, a number counts as a year only in these three shapes; other numbers give
// nothing here even if words_to_year could read them. The shape only admits the text, and
// words_to_year still has to accept it.
Text year_alone(std::string_view t, Words words) {
    const bool thousand = t.size() >= 12 && (t.starts_with("two thousand") || t.starts_with("one thousand"));
    const bool two_halves = words.size() == 2 && is_century_start(words[0]) && is_second_half(words[1]);
    const bool longer = words.size() >= 3 && is_century_start(words[0]);
    if (!thousand && !two_halves && !longer) return std::nullopt;
    const auto year = words_to_year(t);
    if (!year) return std::nullopt;
    return std::to_string(*year);
}

// Every date begins with a number, "the", a quarter, a month, or a decade glued to its century.
bool may_begin_date(std::string_view w) {
    // This check must admit the first word of every reading in parse. A new reading that begins
    // with another kind of word would give nothing until that word is added here.
    if (cardinal::is_reading_word(w) || w == "the" || contains(MONTHS, w)) return true;
    for (const auto& [prefix, quarter] : QUARTERS)
        if (prefix.starts_with(w) && prefix[w.size()] == ' ') return true;
    // The decade is looked for anywhere in the word, because a glued century may stand in front of
    // it.
    for (const auto& [decade, value] : DECADES)
        if (w.find(decade) != std::string_view::npos) return true;
    return false;
}

}  // namespace

bool month_name(std::string_view word) { return contains(MONTHS, word); }

// Tries the thousand forms, then a century with a second half, then the whole text as one number.
// The text must be lower-case, since the prefixes are compared as they stand.
std::optional<std::int64_t> words_to_year(std::string_view text) {
    const LentWords words(text);
    if (words.empty()) return std::nullopt;
    if (text.size() >= 12 && text.starts_with("two thousand")) {
        // Both thousand prefixes are 12 characters long. "two thousand and five" leaves "and
        // five", then "five", and gives 2005.
        std::string_view rest = trim_whitespace(text.substr(12));
        while (rest.starts_with("and ")) rest.remove_prefix(4);
        if (rest.empty()) return 2000;
        return plus_below_thousand(2000, rest);
    }
    if (text.starts_with("one thousand")) {
        const std::string_view rest = trim_whitespace(text.substr(12));
        if (rest.empty()) return 1000;
        return plus_below_thousand(1000, rest);
    }
    if (words.size() >= 2) {
        if (const auto century = lookup(YEAR_CENTURIES, words[0])) {
            const std::string r = joined_from(words, 1);
            // The spoken zero only holds the tens place: "nineteen oh five" is 1900 + 5 = 1905.
            if (r.starts_with("oh ")) return plus(*century, std::string_view(r).substr(3));
            if (r.starts_with("o ")) return plus(*century, std::string_view(r).substr(2));
            // The second half is one number: digit words one after another ("five four") are two.
            const bool digit_run = words.size() >= 3 && std::all_of(words.begin() + 1, words.end(), [](std::string_view w) {
                return cardinal::digit_of_word(w).has_value();
            });
            // A rest of 100 or more is no second half: "nineteen hundred five" leaves "hundred
            // five", 105, and falls through to the reading of the whole text.
            if (const auto v = words_to_int64(r); v && *v < 100 && !digit_run) return *century + *v;
        }
    }
    const auto year = words_to_int64(text);
    // The lower bound keeps small numbers free to be days: "may five" has no year 5, so parse goes
    // on to month_and_day.
    if (!year || *year < 100 || *year > 9999) return std::nullopt;
    return year;
}

std::optional<std::string> parse(std::string_view token) {
    const std::string_view trimmed = trim_whitespace(token);
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(trimmed, lowered_buffer);
    const std::string_view t = lowered;
    std::size_t pos = 0;
    const std::string_view first = next_word(t, pos);
    if (!may_begin_date(first)) return std::nullopt;
    // After "the" only a day of a month reads: "the third of may".
    if (first == "the" && t.find(" of ") == std::string_view::npos) return std::nullopt;
    // Both lists come from the same trimmed token, one as typed and one lower-cased.
    const LentWords typed(trimmed);
    const LentWords words(t);

    // A quarter whose remaining words are no year does not end the search; the readings below
    // still get the text.
    for (const auto& [prefix, quarter] : QUARTERS) {
        if (!t.starts_with(prefix)) continue;
        if (const auto year = words_to_year(t.substr(prefix.size()))) return spaced(quarter, std::to_string(*year));
    }
    if (auto written = era(t)) return written;
    if (auto written = decade(t)) return written;
    if (auto written = day_of_month(t, typed)) return written;
    if (words.size() >= 2 && month_name(words[0])) {
        // The year is tried before the day, so that "may two thousand five" is May 2005 and "two"
        // is not taken for a day. A month with no other word gives nothing.
        if (const auto year = words_to_year(joined_from(words, 1))) return spaced(typed_month(typed, words[0]), std::to_string(*year));
        if (auto written = month_and_day(words, typed)) return written;
    }
    return year_alone(t, words);
}

}  // namespace lexwright::itn::en::date
