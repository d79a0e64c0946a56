/*
 * Turns decades, dates with a month name and all-digit dates into spoken Hindi in Latin letters.
 * The forms are tried in a fixed order and the first answer wins. Apart from decades, every form
 * is reduced to day, month and optional year, then worded in one place.
 */
#include "textnorm/tn/hi/Date.h"

#include <cstdint>
#include <vector>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/common/Months.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::date {

static_assert(filled(MONTHS_HI) && filled(MONTHS_DEVANAGARI));

namespace {

// The month must be from 1 to 12, because it indexes the name table without a check.
std::string day_month_year(std::uint32_t day, std::uint32_t month, std::optional<std::uint32_t> year) {
    std::string out = number_to_words(day) + " " + std::string(MONTHS_HI[month - 1]);
    if (year) out.append(" ").append(year_words(*year));
    return out;
}

// "5 june", "1st january, 2024.", "2 मई 2024": day, English or Hindi month name and an optional four-digit year, every
// word read.
std::optional<std::string> day_first(std::string_view lower) {
    // The words are views into the caller's string, which must outlive them.
    const std::vector<std::string_view> words = split_whitespace(lower);
    if (words.size() != 2 && words.size() != 3) return std::nullopt;
    const auto day = read_day(words[0], DayEndings::AtEnd);
    const std::string_view monthWord = trim_end_char(words[1], U',');
    auto month = lookup(MONTHS_EN, monthWord);
    if (!month) month = lookup(MONTHS_DEVANAGARI, monthWord);
    if (!day || !month) return std::nullopt;
    if (words.size() == 2) return day_month_year(*day, *month, std::nullopt);
    // A third word that is no year rejects the whole text instead of being dropped.
    const auto year = read_year_word(words[2]);
    if (!year) return std::nullopt;
    return day_month_year(*day, *month, year);
}

}  // namespace

// For 1947 the parts are 19 and 47, giving "unnees sau saintaalees"; 1900 has no remainder and
// stops after "sau".
std::string year_words(std::uint32_t year) {
    if (year < 1100 || year > 1999) return number_to_words(year);
    std::string out = number_to_words(year / 100) + " sau";
    if (year % 100 != 0) out.append(" ").append(number_to_words(year % 100));
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto decade = read_decade(token)) return number_to_words(*decade) + " ka dashak";
    // Kept in a local variable because the readers below work on views of it.
    const std::string lower = to_lower(token);
    if (auto spoken = day_first(lower)) return spoken;
    if (const auto p = read_month_name_first(lower, DayEndings::AtEnd)) return day_month_year(p->day, p->month, p->year);
    if (const auto p = read_digit_date(token, false)) return day_month_year(p->day, p->month, p->year);
    return std::nullopt;
}

}  // namespace lexwright::tn::hi::date
