/*
 * Reads dates by trying one reader after another on the trimmed text and returning the first
 * reading found. Each reader returns nothing for a shape it does not know, which passes the text
 * on to the next, so their order in parse decides which reading wins. They share the month and day
 * helpers, whose range checks guard the table indexing. Years go through verbalize_year, which is
 * also called from outside for other numbers, except that two-digit years in numeric dates have a
 * reading of their own.
 */
#include "textnorm/tn/en/Date.h"

#include <algorithm>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::date {

static_assert(filled(MONTH_KEYS) && filled(MONTH_NAMES) && filled(DAY_ORDINALS) && filled(DECADE_PLURALS));

namespace {

// The suffix must not be empty: every text ends with an empty one, and the loop would not finish.
std::string_view trim_end_all(std::string_view text, std::string_view suffix) {
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

std::optional<std::string_view> month_from_name(std::string_view text) {
    return lookup(MONTH_KEYS, ascii_lower(trim_end_all(trim_whitespace(text), ".")));
}

std::optional<std::uint32_t> day_from_text(std::string_view text) {
    std::string_view t = trim_whitespace(text);
    // The endings are lower-case and need not be there: "5th" and "5" both give 5.
    for (std::string_view ending : {"st", "nd", "rd", "th"}) t = trim_end_all(t, ending);
    const auto day = parse_digits<std::uint32_t>(t);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    return day;
}

// The day must be 1 to 31, as day_from_text ensures; there is no check here, and 0 would wrap the
// index round.
std::string_view day_ordinal_words(std::uint32_t day) { return DAY_ORDINALS[day - 1]; }

std::optional<std::string_view> month_name(std::uint32_t month) {
    if (month < 1 || month > 12) return std::nullopt;
    return MONTH_NAMES[month - 1];
}

std::optional<std::string> year_piece_words(std::string_view text) {
    if (!is_ascii_digits(text)) return std::nullopt;
    if (text.size() == 4) return verbalize_year(*parse_digits<std::uint32_t>(text));
    if (text.size() == 2) {
        // "05" is spelled digit by digit because as a number it would lose its zero; "84" is read
        // as a number.
        if (text[0] == '0') return spell_digits(text);
        return number_to_words(*parse_digits<std::uint32_t>(text));
    }
    return std::nullopt;
}

std::optional<std::string_view> decade_plural(std::string_view word) { return lookup(DECADE_PLURALS, word); }

std::string append_year(std::string date, const std::optional<std::string>& year, bool comma) {
    if (!year) return date;
    return date + (comma ? ", " : " ") + *year;
}

// Month first or day first: "Jan. 5, 2012" gives "january fifth, twenty twelve", "5 January 2012"
// gives "the fifth of january twenty twelve". A third word must be a four-digit year.
std::optional<std::string> month_day_words(std::string_view text) {
    std::string spaced(text);
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == ',' || c == '-'; }, ' ');
    const auto words = split_whitespace(spaced);
    if (words.size() != 2 && words.size() != 3) return std::nullopt;
    std::optional<std::string> year;
    if (words.size() == 3) {
        const std::string_view y = trim_end_all(trim_whitespace(words[2]), ".");
        if (y.size() != 4 || !is_ascii_digits(y)) return std::nullopt;
        year = verbalize_year(*parse_digits<std::uint32_t>(y));
    }
    // Looked for in the original text, since the commas in the copy are blanks by now.
    const bool comma = text.find(',') != std::string_view::npos;
    std::string date;
    if (const auto month = month_from_name(words[0])) {
        const auto day = day_from_text(words[1]);
        if (!day) return std::nullopt;
        date = std::string(*month) + " " + std::string(day_ordinal_words(*day));
    } else {
        const auto day = day_from_text(words[0]);
        const auto second = month_from_name(words[1]);
        if (!day || !second) return std::nullopt;
        date = "the " + std::string(day_ordinal_words(*day)) + " of " + std::string(*second);
    }
    return append_year(std::move(date), year, comma);
}

std::optional<std::string> decade(std::string_view t) {
    std::string d(t);
    // Drops the blank of "1980 s", so that it reads like "1980s".
    if (t.ends_with(" s")) d.erase(d.size() - 2, 1);
    if (d.size() < 2 || d.back() != 's') return std::nullopt;
    std::string_view body = std::string_view(d).substr(0, d.size() - 1);
    if (body.starts_with('\'')) body.remove_prefix(1);
    if (!is_ascii_digits(body)) return std::nullopt;
    if (body.size() == 2) {
        const auto value = *parse_digits<std::uint32_t>(body);
        if (value % 10 != 0) return std::nullopt;
        // "'80s" gives "eighties". "00s" gives nothing, since zero has no plural in the table.
        const auto plural = decade_plural(number_to_words(value));
        if (!plural) return std::nullopt;
        return std::string(*plural);
    }
    if (body.size() == 4) {
        const auto value = *parse_digits<std::uint32_t>(body);
        if (value < 1000 || value % 10 != 0) return std::nullopt;
        const std::string year = verbalize_year(value);
        auto words = split_whitespace(year);
        // Only the last word turns plural: 1980 gives "nineteen eighties", 1900 "nineteen
        // hundreds", 2000 "two thousands".
        const auto plural = decade_plural(words.back());
        if (!plural) return std::nullopt;
        words.back() = *plural;
        return join_words(words);
    }
    return std::nullopt;
}

// Gives one piece more than there are separators, empty pieces included. numeric relies on this
// when it indexes three pieces after counting two separators.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(trim_whitespace(text.substr(start, at - start)));
        start = at + 1;
    }
    parts.push_back(trim_whitespace(text.substr(start)));
    return parts;
}

std::optional<std::string> numeric(std::string_view t) {
    char separator = 0;
    for (char candidate : {'/', '-', '.'}) {
        if (std::count(t.begin(), t.end(), candidate) == 2) {
            separator = candidate;
            break;
        }
    }
    if (!separator) return std::nullopt;
    const auto p = split_at(t, separator);
    // Mostly for short years: "Jan-05-12" is refused by month_day_words, whose year needs four
    // digits, and becomes "january fifth twelve" here.
    if (const auto month = month_from_name(p[0])) {
        const auto day = day_from_text(p[1]);
        const auto year = year_piece_words(p[2]);
        if (!day || !year) return std::nullopt;
        return std::string(*month) + " " + std::string(day_ordinal_words(*day)) + " " + *year;
    }
    // Four characters in front mean year, month, day: "2012-01-05" gives "january fifth twenty
    // twelve".
    if (code_point_count(p[0]) == 4) {
        const auto y = parse_u32(p[0]);
        const auto m = parse_u32(p[1]);
        const auto day = day_from_text(p[2]);
        if (!y || !m || !day || !month_name(*m)) return std::nullopt;
        return std::string(*month_name(*m)) + " " + std::string(day_ordinal_words(*day)) + " " + verbalize_year(*y);
    }
    const auto year = year_piece_words(p[2]);
    const auto a = parse_u32(p[0]);
    const auto b = parse_u32(p[1]);
    if (!year || !a || !b) return std::nullopt;
    // The first number is the month unless it is too large for one: "05/12/2012" is "may twelfth
    // twenty twelve", "25/12/2012" "the twenty fifth of december twenty twelve". The range checks
    // in both branches must come before the unchecked month and day lookups.
    if (*a >= 13 && *b != 0) {
        if (*a > 31 || *b > 12) return std::nullopt;
        return "the " + std::string(day_ordinal_words(*a)) + " of " + std::string(*month_name(*b)) + " " + *year;
    }
    if (*a < 1 || *a > 12 || *b < 1 || *b > 31) return std::nullopt;
    return std::string(*month_name(*a)) + " " + std::string(day_ordinal_words(*b)) + " " + *year;
}

// The quarter's number stands before the letter: "4Q2014" gives "the fourth quarter of twenty
// fourteen".
std::optional<std::string> quarter(std::string_view t) {
    const std::size_t q = t.find_first_of("Qq");
    if (q == std::string_view::npos) return std::nullopt;
    const auto n = parse_u32(trim_whitespace(t.substr(0, q)));
    if (!n || *n < 1 || *n > 4) return std::nullopt;
    const std::string_view year = trim_whitespace(t.substr(q + 1));
    if ((year.size() != 2 && year.size() != 4) || !is_ascii_digits(year)) return std::nullopt;
    return "the " + std::string(day_ordinal_words(*n)) + " quarter of " + verbalize_year(*parse_digits<std::uint32_t>(year));
}

std::optional<std::string> era(std::string_view t) {
    const std::size_t space = t.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string marker = ascii_upper(trim_whitespace(t.substr(space + 1)));
    // Dots go before the lookup, so "500 b.c." gives "five hundred BC".
    std::erase(marker, '.');
    if (!contains(ERAS, marker)) return std::nullopt;
    const auto year = parse_digits<std::uint32_t>(trim_whitespace(t.substr(0, space)));
    if (!year) return std::nullopt;
    return verbalize_year(*year) + " " + marker;
}

std::optional<std::string> plain_year(std::string_view t) {
    if (t.size() != 4 || !is_ascii_digits(t)) return std::nullopt;
    const auto year = *parse_digits<std::uint32_t>(t);
    // Round hundreds such as "1900" and "2000" are not taken as years when they stand alone.
    if (year < 1000 || year > 2099 || year % 100 == 0) return std::nullopt;
    return verbalize_year(year);
}

}  // namespace

// The number is split into hundreds and a rest: 1984 is 19 and 84, 1905 "nineteen oh five", 2010
// "twenty ten". Larger numbers, such as house numbers, take the same path: 12345 is split into 123
// and 45.
std::string verbalize_year(std::uint32_t y) {
    const auto w = [](std::uint32_t n) { return number_to_words(n); };
    const std::uint32_t h = y / 100, r = y % 100;
    if (y == 0) return "zero";
    if (y < 100) return w(y);
    if (y <= 999) {
        if (r == 0) return w(h) + " hundred";
        if (r <= 9) return w(h) + " oh " + w(r);
        return w(h) + " " + w(r);
    }
    // Must come before the lines below, which would add a spoken zero: 2000 gives "two thousand",
    // 1900 "nineteen hundred".
    if (r == 0) return y % 1000 == 0 ? w(y / 1000) + " thousand" : w(h) + " hundred";
    if (y >= 2000 && y <= 2099 && r <= 9) return "two thousand " + w(r);
    return w(h) + (r <= 9 ? " oh " : " ") + w(r);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view t = trim_whitespace(text);
    if (t.empty()) return std::nullopt;
    if (auto spoken = decade(t)) return spoken;
    if (t.starts_with("the ")) {
        // After "the ", only a day-first reading is accepted, as it brings its own "the"; "the Jan
        // 5" is not read this way.
        if (auto spoken = month_day_words(t.substr(4)); spoken && spoken->starts_with("the ")) return spoken;
    }
    if (auto spoken = month_day_words(t)) return spoken;
    if (auto spoken = numeric(t)) return spoken;
    if (auto spoken = quarter(t)) return spoken;
    if (auto spoken = era(t)) return spoken;
    return plain_year(t);
}

}  // namespace lexwright::tn::en::date
