/*
 * Reads a written date as pinyin, with the year digit by digit, then month and day as numbers.
 * parse trims the text and tries a decade, the 年/月/日 markers, an English month name and last a
 * numeric date; the first form that answers wins. Each reader returns nullopt when the text is not
 * its form, which passes the token on to the next.
 */
#include "textnorm/tn/zh/Date.h"

#include <cstdint>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Dates.h"
#include "textnorm/tn/common/Markers.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::date {

namespace {

constexpr std::string_view kYear = "\u5E74";
constexpr std::string_view kMonth = "\u6708";
constexpr std::string_view kDay = "\u65E5";
// The colloquial day marker 号 has the same UTF-8 length as 日, three bytes; marker() relies on this
// when it skips either by kDay.size().
constexpr std::string_view kDayColloquial = "\u53F7";

// Takes the year as a number, so leading zeros are gone. marker() spells the written digits
// instead.
std::string year_words(std::uint32_t year) { return spell_digits(std::to_string(year)) + " nian"; }

std::string month_day(std::uint32_t month, std::uint32_t day) {
    return number_to_words(month) + " yue " + number_to_words(day) + " ri";
}

// A part before a marker: ASCII digits within [low, high].
std::optional<std::uint32_t> part(std::string_view text, std::uint32_t low, std::uint32_t high) {
    const auto value = parse_digits<std::uint32_t>(text);
    // Unreadable text and a value out of range give the same answer, so callers need one check.
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// "2024年3月5日", "3月5号", "2024年", "12月", "2024年3月5": every part there is read, and after the
// day marker punctuation at most.
std::optional<std::string> marker(std::string_view token) {
    const bool hasYear = token.find(kYear) != std::string_view::npos;
    const bool hasMonth = token.find(kMonth) != std::string_view::npos;
    // Without 年 or 月 the token may still be a month name or a numeric date, which parse tries
    // next.
    if (!hasYear && !hasMonth) return std::nullopt;
    std::vector<std::string> pieces;
    std::string_view rest = token;
    if (hasYear) {
        const std::size_t at = rest.find(kYear);
        const std::string_view year = rest.substr(0, at);
        // The year is not trimmed, unlike month and day, so a blank before 年 is refused. Any word
        // in front of the year fails here too.
        if (!is_ascii_digits(year)) return std::nullopt;
        pieces.push_back(spell_digits(year) + " nian");
        // From here on, rest holds what has not been read yet; each part is cut off together with
        // its marker.
        rest = rest.substr(at + kYear.size());
    }
    if (hasMonth) {
        const std::size_t at = rest.find(kMonth);
        if (at == std::string_view::npos) return std::nullopt;
        const auto month = part(trim_whitespace(rest.substr(0, at)), 1, 12);
        if (!month) return std::nullopt;
        pieces.push_back(number_to_words(*month) + " yue");
        rest = rest.substr(at + kMonth.size());
    }
    std::size_t at = rest.find(kDay);
    if (at == std::string_view::npos) at = rest.find(kDayColloquial);
    // Without a day marker everything left counts as the day: "2024年3月5" leaves "5". Any other
    // leftover text then fails the digit check below instead of being dropped.
    std::string_view dayText = trim_whitespace(rest);
    if (at != std::string_view::npos) {
        if (!only_sentence_punctuation(rest.substr(at + kDay.size()))) return std::nullopt;
        dayText = trim_whitespace(rest.substr(0, at));
    }
    if (!dayText.empty()) {
        const auto day = part(dayText, 1, 31);
        if (!day) return std::nullopt;
        pieces.push_back(number_to_words(*day) + " ri");
    } else if (at != std::string_view::npos) {
        // A day marker with no number before it, as in "3月日", is refused. An empty rest without a
        // marker is fine, which lets "2024年" and "12月" through.
        return std::nullopt;
    }
    return join_words(pieces);
}

// "2024-03-05", "2024/3/5", "05/03/2024", "5-3-24": a four-digit first piece is the year.
std::optional<std::string> numeric(std::string_view token) {
    const auto date = split_digit_date(token, false);
    if (!date) return std::nullopt;
    const auto& v = date->values;
    // The month is always in the middle. "2024/3/5" gives year 2024 and day 5; "5-3-24" gives day
    // 5, month 3 and year 24, which is spoken as two digits without adding a century.
    const bool yearFirst = date->first_length == 4;
    const std::uint32_t year = yearFirst ? v[0] : v[2];
    const std::uint32_t month = v[1];
    const std::uint32_t day = yearFirst ? v[2] : v[0];
    if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
    return year_words(year) + " " + month_day(month, day);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    // An accepted decade starts with its four year digits, so "1990s" spells "1990" and leaves out
    // the "s".
    if (const auto decade = read_decade(token)) return spell_digits(token.substr(0, 4)) + " nian dai";
    if (auto spoken = marker(token)) return spoken;
    // Month names are matched in lower case, so "March" and "march" are alike. The year is
    // optional and is spoken first, although "March 5, 2024" writes it last.
    if (const auto p = read_month_name_first(to_lower(token), DayEndings::AtEnd)) {
        const std::string md = month_day(p->month, p->day);
        return p->year ? year_words(*p->year) + " " + md : md;
    }
    return numeric(token);
}

}  // namespace lexwright::tn::zh::date
