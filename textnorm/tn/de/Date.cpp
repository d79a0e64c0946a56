/*
 * Turns a written German date or decade into spoken words. The entry point trims the text, takes a
 * dative preposition off the front if there is one, and hands the rest to a chain of readers for
 * decades, days with a month name and digit dates; the first reader that succeeds decides. With a
 * preposition, the finished words are edited afterwards, so that step relies on the day word
 * coming first and ending in "r". An empty optional means the text is no date.
 */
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
    // The month is used directly as an index, so it must be 1 to 12; 0 would put an empty name
    // after the day. Day 3 and month 5 give "dritter mai".
    std::string out = date_ordinal_words(parts.day) + " " + std::string(MONTH_NAMES_DE[parts.month]);
    if (parts.year) out.append(" ").append(year_words(*parts.year));
    return out;
}

// "3. mai", "1. januar 2024": every word is read, or this is no date.
std::optional<std::string> day_and_month_name(std::string_view lower) {
    const auto words = split_whitespace(lower);
    if (words.size() < 2 || words.size() > 3) return std::nullopt;
    const std::string_view first = words[0];
    // Two characters are the least that hold a digit and its stop, so a lone "." is refused before
    // the digits are parsed.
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
        // The year's stop is not part of year_words, so it is put back here to keep the end of the
        // sentence.
        if (words[2].ends_with('.')) out += '.';
    }
    return out;
}

// "1990er": the decade as German writes it.
std::optional<std::uint32_t> read_german_decade(std::string_view token) {
    // Four digits and "er" make exactly six characters. The checks below then refuse "0990er" for
    // its leading zero and "1987er" because it is no full ten.
    if (token.size() != 6 || !token.ends_with("er")) return std::nullopt;
    const auto value = parse_digits<std::uint32_t>(token.substr(0, 4));
    if (!value || *value < 1000 || *value % 10 != 0) return std::nullopt;
    return value;
}

std::optional<std::string> date_alone(std::string_view token) {
    // 1990 becomes "die neunzehnhundertneunziger jahre". The leading "die " is also how parse
    // recognises a decade, so the two must change together.
    if (const auto decade = read_decade(token)) return "die " + year_words(*decade) + "er jahre";
    if (const auto decade = read_german_decade(token)) return year_words(*decade) + "er";
    const std::string lower = to_lower(token);
    if (auto spoken = day_and_month_name(lower)) return spoken;
    if (const auto parts = read_month_name_first(lower)) return day_month_year(*parts);
    if (const auto parts = read_digit_date(token, true)) return day_month_year(*parts);
    // The stop after a digit date ends a sentence: a date still, not a telephone number.
    if (token.ends_with('.')) {
        if (const auto parts = read_digit_date(token.substr(0, token.size() - 1), true)) return day_month_year(*parts) + ".";
    }
    return std::nullopt;
}

// The longest preposition that begins `token`, as written, with a capital first letter or none.
std::optional<std::string_view> dative_preposition(std::string_view token) {
    std::optional<std::string_view> found;
    for (std::string_view p : DATIVE_PREPOSITIONS) {
        // Something must follow the blank. The length test comes first because it also keeps the
        // index into the token in range.
        if (token.size() <= p.size() + 1 || token[p.size()] != ' ') continue;
        const char first = token[0];
        if ((first != p[0] && first != p[0] - ('a' - 'A')) || token.substr(1, p.size() - 1) != p.substr(1)) continue;
        // "bis zum 3. mai" matches both "bis" and "bis zum". Taking the longer leaves "3. mai" to
        // be read, where the shorter would leave "zum" in front of it.
        if (!found || p.size() > found->size()) found = token.substr(0, p.size());
    }
    return found;
}

}  // namespace

std::string year_words(std::uint32_t year) {
    if (year < 1100 || year > 1999) return number_to_words(year);
    // 1987 is 19 and 87: "neunzehn", "hundert", "siebenundachtzig". A rest of 0 needs its own
    // case, as tens_to_words(0) is "null" and 1900 would end in it.
    return tens_to_words(year / 100) + "hundert" + (year % 100 == 0 ? "" : tens_to_words(year % 100));
}

// The comparison is exact, so callers lower the word first. The returned views point into the
// constant table and outlive the argument.
std::optional<std::pair<std::string_view, std::string_view>> find_month(std::string_view word) {
    for (const auto& month : MONTHS_DE)
        if (month.first == word) return month;
    return std::nullopt;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    const auto preposition = dative_preposition(token);
    if (!preposition) return date_alone(token);
    auto spoken = date_alone(trim_whitespace(token.substr(preposition->size())));
    // The day's "-ter" becomes "-ten"; a decade has no day.
    const std::size_t day_end = spoken ? spoken->find(' ') : std::string::npos;
    // The letter before the first blank must be the "r" of the day word, or the edit below would
    // damage another word. "am 3. mai" passes as "dritter mai" and leaves as "am dritten mai".
    if (!spoken || spoken->starts_with("die ") || day_end == std::string::npos || (*spoken)[day_end - 1] != 'r') {
        return std::nullopt;
    }
    (*spoken)[day_end - 1] = 'n';
    return std::string(*preposition) + " " + *spoken;
}

}  // namespace lexwright::tn::de::date
