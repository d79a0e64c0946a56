/*
 * Turns a written date into words by trying four readers in a fixed order: a decade, the form with
 * kanji markers, an English month name, then digits with the year first. The first reader that
 * succeeds decides the result, and if none does the text is refused. The three full-date forms all
 * end in full_date, which joins the year, month and day words.
 */
#include "textnorm/tn/ja/Date.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/common/Markers.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::date {

// Stops the build if a row has no word, as happens when the array is declared longer than its list
// of values.
static_assert([] {
    for (const auto& [day, word] : DAY_WORDS)
        if (word.empty()) return false;
    return true;
}());

namespace {

constexpr std::string_view kYear = "\u5E74";
constexpr std::string_view kMonth = "\u6708";
constexpr std::string_view kDay = "\u65E5";

// The year brings its own closing blank, so leaving it out leaves no gap. 2024, 3 and 15 give "ni
// sen ni juu yon nen san gatsu juu go nichi".
std::string full_date(std::optional<std::uint32_t> year, std::uint32_t month, std::uint32_t day) {
    std::string out = year ? number_to_words(*year) + " nen " : std::string();
    return out + ja_month_words(month) + " " + ja_day_words(static_cast<std::int32_t>(day));
}

// "2024年3月15日", "2024年3月15", "3月15日", "3月": every part ASCII digits, and after 日
// punctuation at most. Without a year the day needs its marker.
std::optional<std::string> kanji(std::string_view token) {
    std::optional<std::uint32_t> year;
    std::string_view rest = token;
    if (const std::size_t y = token.find(kYear); y != std::string_view::npos) {
        // Everything before the year marker has to be the year, so a month written ahead of it
        // makes the whole token fail.
        year = parse_digits<std::uint32_t>(token.substr(0, y));
        if (!year) return std::nullopt;
        rest = token.substr(y + kYear.size());
    }
    const std::size_t m = rest.find(kMonth);
    if (m == std::string_view::npos) return std::nullopt;
    const auto month = parse_digits<std::uint32_t>(rest.substr(0, m));
    if (!month || *month < 1 || *month > 12) return std::nullopt;
    rest = rest.substr(m + kMonth.size());
    // Only a month without a year may stand alone; with a year, the code goes on to require a day.
    if (!year && rest.empty()) return ja_month_words(*month);
    // This value serves the form without a day marker, so "2024年3月 15" may have a blank. When the
    // marker is found, the text before it replaces this value.
    std::string_view dayText = trim_whitespace(rest);
    if (const std::size_t d = rest.find(kDay); d != std::string_view::npos) {
        if (!only_sentence_punctuation(rest.substr(d + kDay.size()))) return std::nullopt;
        dayText = rest.substr(0, d);
    } else if (!year) {
        return std::nullopt;
    }
    const auto day = parse_digits<std::uint32_t>(dayText);
    // The day is checked against 31 whatever the month, so "2月31日" is read.
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    return full_date(year, *month, *day);
}

// "2024/03/15", "2024-3-15": the year first, from 32 on.
std::optional<std::string> year_first(std::string_view token) {
    const auto date = split_digit_date(token, false);
    if (!date) return std::nullopt;
    const auto& v = date->values;
    // A first value of 32 or more cannot be a day, which keeps "15/3/2024" from being read with 15
    // as its year.
    if (v[0] < 32 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return std::nullopt;
    return full_date(v[0], v[1], v[2]);
}

}  // namespace

std::string ja_day_words(std::int32_t day) {
    // The table goes first because its days are irregular: 14 is found as "juu yokka", while 15 is
    // not there and becomes "juu go nichi".
    for (const auto& [value, word] : DAY_WORDS)
        if (value == day) return std::string(word);
    return number_to_words(day) + " nichi";
}

// The index is not checked here: month 0 would wrap round to a huge one, so the range must hold
// before the call.
std::string ja_month_words(std::uint32_t month) { return std::string(MONTH_WORDS[month - 1]); }

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto decade = read_decade(token)) return number_to_words(*decade) + " nen dai";
    if (auto spoken = kanji(token)) return spoken;
    // The lower-case text is a temporary that is gone once p is set, so the body uses only the
    // numbers in p.
    if (const auto p = read_month_name_first(to_lower(token), DayEndings::AtEnd)) return full_date(p->year, p->month, p->day);
    return year_first(token);
}

}  // namespace lexwright::tn::ja::date
