/*
 * Turns a French spoken date into day, month name and optional year by locating a month name and
 * reading the text on each side of it. The left side must be a day from 1 to 31 and the right side
 * is empty or a number; both go through the cardinal reader. When either side fails, one more
 * attempt accepts only a month that closes the text.
 */
#include "textnorm/itn/fr/Date.h"

#include <algorithm>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::date {

static_assert(filled(MONTHS) && filled(FIRST_DAY_WORDS));

namespace {

// A day of the month, 1 to 31: "quarante février" is no date.
std::optional<std::string> day(std::string_view text) {
    text = trim_whitespace(text);
    // The ordinals are looked up first because the cardinal reader knows no such words.
    if (contains(FIRST_DAY_WORDS, text)) return std::string(FIRST_DAY);
    const auto value = cardinal::words_to_number(text);
    if (!value || *value < 1 || *value > 31) return std::nullopt;
    return to_decimal(*value);
}

std::size_t occurrences(std::string_view text, std::string_view word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

// A month that ends the text and occurs only once, after a day.
std::optional<std::string> day_before_last_month(std::string_view t) {
    for (std::string_view month : MONTHS) {
        // For "deux mars avril", "mars" is passed over because text follows it; "avril" ends the
        // text, but "deux mars" is no day, so the result is nothing.
        if (occurrences(t, month) != 1 || !trim_whitespace(t.substr(t.find(month) + month.size())).empty()) continue;
        const auto d = day(t.substr(0, t.size() - month.size()));
        if (!d) return std::nullopt;
        return *d + " " + std::string(month);
    }
    return std::nullopt;
}

// Every date begins with its day, the text before the month; a month may be glued to the day.
bool may_begin_date(std::string_view w) {
    // The month test lets a glued "quinzemars" through; parse then cuts it at the month and reads
    // "quinze".
    return cardinal::is_reading_word(w) || contains(FIRST_DAY_WORDS, w) ||
           std::any_of(MONTHS.begin(), MONTHS.end(), [w](std::string_view m) { return w.find(m) != std::string_view::npos; });
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = lower_latin_view(trim_whitespace(text), buffer);
    std::size_t pos = 0;
    if (!may_begin_date(next_word(t, pos))) return std::nullopt;
    for (std::string_view month : MONTHS) {
        const std::size_t at = t.find(month);
        if (at == std::string_view::npos) continue;
        const std::string_view year_text = trim_whitespace(t.substr(at + month.size()));
        const auto d = day(t.substr(0, at));
        if (!d) return day_before_last_month(t);
        if (year_text.empty()) return *d + " " + std::string(month);
        // The year has no range check: "quinze mars dix" gives "15 mars 10".
        const auto year = cardinal::words_to_number(year_text);
        if (!year) return day_before_last_month(t);
        return *d + " " + std::string(month) + " " + to_decimal(*year);
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::date
