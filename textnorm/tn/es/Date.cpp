/*
 * Turns written dates and decades into Spanish words. The parse function tries the decade, then
 * the Spanish wording, a date with the month name first and an all-digit date, and the first match
 * wins. The three date forms end in day_month_year, so they are spoken alike.
 */
#include "textnorm/tn/es/Date.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::date {

static_assert(filled(MONTHS_ES));

namespace {

// The month counts from 1 and must lie in 1 to 12, as it indexes MONTHS_ES unchecked. Day 5, month
// 5, year 2020 gives "cinco de mayo de dos mil veinte"; without a year the text stops after the
// month.
std::string day_month_year(std::uint32_t day, std::uint32_t month, std::optional<std::uint32_t> year) {
    std::string out = number_to_words(day) + " de " + std::string(MONTHS_ES[month - 1]);
    if (year) out.append(" de ").append(number_to_words(*year));
    return out;
}

// "5 de mayo" or "5 de mayo de 2020", every word read.
std::optional<std::string> spanish_words(std::string_view lower) {
    const std::vector<std::string_view> words = split_whitespace(lower);
    // Three words are day, "de" and month; five add "de" and the year. Other counts are left to
    // the later readers.
    if (words.size() != 3 && words.size() != 5) return std::nullopt;
    if (!is_ascii_digits(words[0]) || words[1] != "de") return std::nullopt;
    const auto day = parse_digits<std::uint32_t>(words[0]);
    const auto month = std::find(MONTHS_ES.begin(), MONTHS_ES.end(), words[2]);
    if (!day || *day < 1 || *day > 31 || month == MONTHS_ES.end()) return std::nullopt;
    // The table position starts at 0, so "mayo" at position 4 becomes month 5.
    const auto monthNumber = static_cast<std::uint32_t>(month - MONTHS_ES.begin() + 1);
    if (words.size() == 3) return day_month_year(*day, monthNumber, std::nullopt);
    const auto year = read_year_word(words[4]);
    if (words[3] != "de" || !year) return std::nullopt;
    return day_month_year(*day, monthNumber, year);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto decade = read_decade(token)) return "los anos " + number_to_words(*decade);
    // MONTHS_ES and "de" are compared exactly in lower case, so "5 de Mayo" matches only after
    // this step.
    const std::string lower = to_lower(token);
    if (auto spoken = spanish_words(lower)) return spoken;
    if (const auto p = read_month_name_first(lower, DayEndings::AtEnd)) return day_month_year(p->day, p->month, p->year);
    if (const auto p = read_digit_date(token, false)) return day_month_year(p->day, p->month, p->year);
    return std::nullopt;
}

}  // namespace lexwright::tn::es::date
