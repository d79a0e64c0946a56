/*
 * Turns written dates and decades into French words. The parser tries a decade, then a day
 * followed by a French month name, then a month name first, then digits alone, and returns the
 * first reading that succeeds. The three date forms all end in day_month_year, so the spoken order
 * is day, month, year however the date was written.
 */
#include "textnorm/tn/fr/Date.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::date {

// An array given fewer initializers than its size still compiles, with empty entries at the end,
// so the table is checked while compiling.
static_assert(filled(MONTHS_FR));

namespace {

std::string day_words(std::uint32_t day) { return day == 1 ? "premier" : number_to_words(day); }

std::string day_month_year(std::uint32_t day, std::string_view month, std::optional<std::uint32_t> year) {
    std::string out = day_words(day);
    out.append(" ").append(month);
    if (year) out.append(" ").append(year_words(*year));
    return out;
}

// "1er", "1ere", "2e", "2eme", "15": every "er", then every "eme", then the trailing "e"s go.
std::optional<std::uint32_t> day_of(std::string_view word) {
    // "1ere" loses "er" and becomes "1e", then the loop leaves "1"; "2eme" becomes "2" at once.
    std::string day = replace_all(replace_all(word, "er", ""), "eme", "");
    while (!day.empty() && day.back() == 'e') day.pop_back();
    const auto value = parse_digits<std::uint32_t>(day);
    if (!value || *value < 1 || *value > 31) return std::nullopt;
    return value;
}

// "1er mai", "15 mars 2024": every word is read, or this is no date.
std::optional<std::string> day_and_month_name(std::string_view lower) {
    const auto words = split_whitespace(lower);
    if (words.size() < 2 || words.size() > 3) return std::nullopt;
    const auto day = day_of(words[0]);
    const auto month = lookup(MONTHS_FR, words[1]);
    if (!day || !month) return std::nullopt;
    std::optional<std::uint32_t> year;
    if (words.size() == 3) {
        year = read_year_word(words[2]);
        // A third word that is no year rejects the whole text, so that it is not silently dropped.
        if (!year) return std::nullopt;
    }
    return day_month_year(*day, *month, year);
}

}  // namespace

std::string year_words(std::uint32_t year) { return number_to_words(year); }

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto decade = read_decade(token)) return "les annees " + number_to_words(*decade);
    const std::string lower = to_lower(token);
    if (auto spoken = day_and_month_name(lower)) return spoken;
    // The month is a number from here on and indexes MONTH_NAMES_FR directly, which is why that
    // table keeps an empty slot 0. "march 3rd, 2024" becomes "trois mars deux mille vingt-quatre".
    if (const auto p = read_month_name_first(lower)) return day_month_year(p->day, MONTH_NAMES_FR[p->month], p->year);
    if (const auto p = read_digit_date(token, false)) return day_month_year(p->day, MONTH_NAMES_FR[p->month], p->year);
    return std::nullopt;
}

}  // namespace lexwright::tn::fr::date
