#include "textnorm/tn/de/Date.h"

#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::date {

static_assert(filled(MONTHS_DE));

namespace {

std::string day_month_year(const DateParts& parts) {
    std::string out = date_ordinal_words(parts.day) + " " + std::string(MONTH_NAMES_DE[parts.month]);
    if (parts.year) out.append(" ").append(year_words(*parts.year));
    return out;
}

// "3. mai", "1. januar 2024": every word is read, or this is no date.
std::optional<std::string> day_and_month_name(std::string_view lower) {
    const auto words = split_whitespace(lower);
    if (words.size() < 2 || words.size() > 3) return std::nullopt;
    const std::string_view first = words[0];
    if (first.size() < 2 || first.back() != '.') return std::nullopt;
    const auto day = parse_digits<std::uint32_t>(first.substr(0, first.size() - 1));
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    const auto month = find_month(words[1]);
    if (!month) return std::nullopt;
    std::string out = date_ordinal_words(*day) + " " + std::string(month->second);
    if (words.size() == 3) {
        const auto year = read_year_word(words[2]);
        if (!year) return std::nullopt;
        out.append(" ").append(year_words(*year));
    }
    return out;
}

}  // namespace

std::string year_words(std::uint32_t year) { return number_to_words(year); }

std::optional<std::pair<std::string_view, std::string_view>> find_month(std::string_view word) {
    for (const auto& month : MONTHS_DE)
        if (month.first == word) return month;
    return std::nullopt;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto decade = read_decade(token)) return "die " + number_to_words(*decade) + "er jahre";
    const std::string lower = to_lower(token);
    if (auto spoken = day_and_month_name(lower)) return spoken;
    if (const auto parts = read_month_name_first(lower)) return day_month_year(*parts);
    if (const auto parts = read_digit_date(token, true)) return day_month_year(*parts);
    return std::nullopt;
}

}  // namespace lexwright::tn::de::date
