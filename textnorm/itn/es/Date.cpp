/*
 * Writes a spoken Spanish date in digits by trying four patterns that must each account for the
 * whole text. parse lower-cases and trims once, and the forms then cut views out of that text and
 * build a new string only for a result. Number words are read by the cardinal core, with day_value
 * adding the ordinals for the first of the month. A form that does not fit gives nothing, which
 * lets the next one try.
 */
#include "textnorm/itn/es/Date.h"

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::date {

static_assert(filled(MONTH_NAMES) && filled(WEEKDAYS));

namespace {

using Text = std::optional<std::string>;

std::string cat(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {},
                std::string_view e = {}) {
    std::string out(a);
    out.append(b).append(c).append(d).append(e);
    return out;
}

// A day of the month is 1 to 31.
std::optional<int128> day_of_month(std::string_view text) {
    // The number core reads far larger values, so the range is checked here; the limit is the same
    // for all months.
    const auto day = day_value(text);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    return day;
}

// Greedy: takes the largest value that still fits, again and again. This needs the table in
// falling order, with pairs such as IX as rows of their own: 19 gives X, then IX, so "xix". Zero
// would give an empty string.
std::string lower_roman(std::int64_t n) {
    std::string out;
    for (const auto& [value, numeral] : ROMAN_NUMERALS) {
        for (; n >= value; n -= value) out += numeral;
    }
    return ascii_lower(out);
}

Text century(std::string_view t) {
    if (t.size() < 6 || !t.starts_with("siglo ")) return std::nullopt;
    const auto n = cardinal::words_to_number(t.substr(6));
    // Zero has no numeral and 3999 is the largest that needs no more than three M in a row. The
    // check also makes the narrowing to 64 bits lossless.
    if (!n || *n < 1 || *n > 3999) return std::nullopt;
    return cat("siglo ", lower_roman(static_cast<std::int64_t>(*n)));
}

Text before_christ(std::string_view t) {
    // The leading blank demands something before the phrase, so "antes de cristo" alone is no
    // match.
    constexpr std::string_view ending = " antes de cristo";
    if (!t.ends_with(ending)) return std::nullopt;
    const auto n = cardinal::words_to_number(trim_whitespace(t.substr(0, t.size() - ending.size())));
    if (!n) return std::nullopt;
    return cat(to_decimal(*n), " a. c.");
}

Text full_date(std::string_view t) {
    // Every pattern holds " de ": one look for it spares a pattern and a search per month.
    if (t.find(" de ") == std::string_view::npos) return std::nullopt;
    for (std::string_view month : MONTH_NAMES) {
        // With " de " on both sides the month is found only as a whole word between day and year.
        // The first month found decides: if its day or year does not read, no other month is
        // tried. A weekday before the day does not read here, so it is accepted only in dates
        // without a year.
        const std::string pattern = cat(" de ", month, " de ");
        const std::size_t at = t.find(pattern);
        if (at == std::string_view::npos) continue;
        const auto day = day_of_month(t.substr(0, at));
        const auto year = cardinal::words_to_number(t.substr(at + pattern.size()));
        if (!day || !year) return std::nullopt;
        return cat(to_decimal(*day), " de ", month, " de ", to_decimal(*year));
    }
    return std::nullopt;
}

Text day_and_month(std::string_view t) {
    if (t.find(" de ") == std::string_view::npos) return std::nullopt;
    for (std::string_view month : MONTH_NAMES) {
        const std::string ending = cat(" de ", month);
        if (!t.ends_with(ending)) continue;
        std::string_view day = trim_whitespace(t.substr(0, t.size() - ending.size()));
        std::string_view lead;
        // Only one lead is taken off, and it is written back later: "lunes cinco" leaves "cinco"
        // to be read as 5. After "el lunes cinco" the rest still holds a weekday and reads as
        // nothing.
        if (day.starts_with("el ")) {
            lead = "el";
            day = trim_whitespace(day.substr(3));
        } else {
            for (std::string_view weekday : WEEKDAYS) {
                if (!day.starts_with(weekday)) continue;
                lead = weekday;
                day = trim_whitespace(day.substr(weekday.size()));
                break;
            }
        }
        const auto value = day_of_month(day);
        if (!value) return std::nullopt;
        // The ending already starts with a blank and "de", so it follows the number directly.
        if (lead.empty()) return cat(to_decimal(*value), ending);
        return cat(lead, " ", to_decimal(*value), ending);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int128> day_value(std::string_view text) {
    text = trim_whitespace(text);
    if (text == "un" || text == "uno" || text == "una" || text == "primer" || text == "primero") return 1;
    return cardinal::words_to_number(text);
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const std::string_view t = trim_whitespace(lowered);
    for (auto form : {century, before_christ, full_date})
        if (auto written = form(t)) return written;
    return day_and_month(t);
}

}  // namespace lexwright::itn::es::date
