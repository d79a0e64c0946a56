/*
 * Turns written dates, decades and years into numbers, giving an empty optional for a text that
 * does not fit. The month-name path cuts its text into day and year pieces and hands them to the
 * day and year readers, while the digit path splits first and checks ranges afterwards. Nothing is
 * kept between calls.
 */
#include "textnorm/tn/common/Dates.h"

#include <algorithm>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Months.h"

namespace lexwright::tn {

namespace {

std::size_t count(std::string_view text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

}  // namespace

std::optional<std::uint32_t> read_day(std::string_view text, DayEndings endings) {
    std::string day(trim_whitespace(text));
    // The endings come off one after another in this order: at the end only, "3rdst" comes down to
    // 3, but "3strd" keeps its "st" and is refused.
    for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
        if (endings == DayEndings::Anywhere) day = replace_all(day, suffix, "");
        else
            while (day.ends_with(suffix)) day.resize(day.size() - suffix.size());
    }
    if (!is_ascii_digits(day)) return std::nullopt;
    const auto value = parse_digits<std::uint32_t>(day);
    if (!value || *value < 1 || *value > 31) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> read_decade(std::string_view text) {
    if (text.size() != 5 || text[4] != 's') return std::nullopt;
    const auto value = parse_digits<std::uint32_t>(text.substr(0, 4));
    // The lower bound refuses a leading zero ("0990s"), the remainder a year inside a decade
    // ("1995s").
    if (!value || *value < 1000 || *value % 10 != 0) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> read_year_word(std::string_view word) {
    const std::string_view year = trim_end_sentence_punctuation(word);
    if (year.size() != 4 || !is_ascii_digits(year)) return std::nullopt;
    return parse_digits<std::uint32_t>(year);
}

std::optional<DateParts> read_month_name_first(std::string_view lower, DayEndings endings) {
    std::optional<std::uint32_t> month;
    std::string_view rest;
    for (const auto& [name, number] : MONTHS_EN) {
        // The size test keeps the index inside the text, so a bare "march" is no date; the
        // character after the name keeps "mayor" from reading as May.
        if (lower.size() > name.size() && lower.starts_with(name) &&
            (lower[name.size()] == ' ' || lower[name.size()] == ',')) {
            month = number;
            rest = lower.substr(name.size());
            break;
        }
    }
    if (!month) return std::nullopt;
    // With only blanks and commas left the search gives npos, which the minimum turns into the
    // whole length, since removing more than that is undefined.
    rest.remove_prefix(std::min(rest.find_first_not_of(" ,"), rest.size()));
    if (rest.empty()) return std::nullopt;

    std::string_view dayText = rest, yearText;
    bool hasYear = false;
    if (const std::size_t comma = rest.find(','); comma != std::string_view::npos) {
        dayText = rest.substr(0, comma);
        yearText = trim_whitespace(rest.substr(comma + 1));
        hasYear = true;
    } else if (const std::size_t blank = rest.find(' '); blank != std::string_view::npos) {
        const std::string_view first = rest.substr(0, blank);
        const std::string_view second = rest.substr(blank + 1);
        // Split only when both halves read: "3rd 2024" gives day and year, but "3 24" stays whole
        // as the day text and fails. After a comma the year may be shorter, so "3, 24" gives year
        // 24.
        if (read_day(first, endings) && read_year_word(second)) {
            dayText = first;
            yearText = second;
            hasYear = true;
        }
    }
    DateParts parts;
    parts.month = *month;
    const auto day = read_day(dayText, endings);
    if (!day) return std::nullopt;
    parts.day = *day;
    if (hasYear) {
        const std::string_view year = trim_end_sentence_punctuation(trim_whitespace(yearText));
        // Nothing after the comma ("march 3,") still makes a date, one without a year.
        if (!year.empty()) {
            // A year text that is no year leaves words unread: then this is no date at all.
            if (!is_ascii_digits(year)) return std::nullopt;
            parts.year = parse_digits<std::uint32_t>(year);
            if (!parts.year) return std::nullopt;
        }
    }
    return parts;
}

std::optional<DigitDate> split_digit_date(std::string_view text, bool dots) {
    char separator;
    if (dots && count(text, '.') == 2) separator = '.';
    else if (text.find('/') != std::string_view::npos) separator = '/';
    else if (count(text, '-') == 2) separator = '-';
    else return std::nullopt;

    DigitDate out;
    // Kept because the value loses leading zeros: "03.05.2024" gives length 2 and value 3.
    out.first_length = text.find(separator);
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = i < 2 ? rest.find(separator) : std::string_view::npos;
        if (i < 2 && at == std::string_view::npos) return std::nullopt;
        const auto value = parse_digits<std::uint32_t>(rest.substr(0, at));
        if (!value) return std::nullopt;
        out.values[i] = *value;
        if (i < 2) rest = rest.substr(at + 1);
    }
    return out;
}

std::optional<DateParts> read_digit_date(std::string_view text, bool dots) {
    const auto date = split_digit_date(text, dots);
    if (!date) return std::nullopt;
    const auto& v = date->values;
    // The day comes first: "03/05/2024" is 3 May, and "12/31/2024" is refused for its month 31.
    // The year passes as written, so "24" stays 24.
    if (v[0] < 1 || v[0] > 31 || v[1] < 1 || v[1] > 12) return std::nullopt;
    return DateParts{v[0], v[1], v[2]};
}

}  // namespace lexwright::tn
