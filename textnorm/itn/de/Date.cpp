#include "textnorm/itn/de/Date.h"

#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::date {

static_assert(filled(MONTHS) && filled(DECADE_WORDS) && filled(DAY_ENDINGS) && filled(DAY_STEMS));

namespace {

std::string_view before(std::string_view text, std::size_t at) { return trim_whitespace(text.substr(0, at)); }

// A day of the month: 1 to 31.
std::optional<int128> day_of_month(std::string_view text) {
    const auto day = parse_day_ordinal(text);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    return day;
}

bool in_range(const std::optional<int128>& value, int128 low, int128 high) {
    return value && *value >= low && *value <= high;
}

// A day's word: a day ending behind a stem of the table, a number, or nothing.
bool is_day_word(std::string_view w) {
    for (std::string_view ending : DAY_ENDINGS) {
        if (!w.ends_with(ending)) continue;
        const std::string_view stem = w.substr(0, w.size() - ending.size());
        if (lookup(DAY_STEMS, stem) || cardinal::is_number_word(stem)) return true;
    }
    return false;
}

// Every form reads number words, a day's word and a month or a decade. Months are found anywhere in
// the text and decades at its end, glued to the words around them ("drittenmai"): a word holding
// either may be read.
bool is_foreign(std::string_view w) {
    static const PieceSet names = [] {
        std::vector<std::string_view> all(DECADE_WORDS.begin(), DECADE_WORDS.end());
        for (const auto& [name, written] : MONTHS) all.push_back(name);
        return PieceSet(all);
    }();
    return !cardinal::is_number_word(w) && !is_day_word(w) && !names.found_in(w);
}

}  // namespace

std::optional<int128> parse_day_ordinal(std::string_view word) {
    if (word.size() < 2) return std::nullopt;
    for (std::string_view ending : DAY_ENDINGS) {
        if (!word.ends_with(ending)) continue;
        const std::string_view stem = word.substr(0, word.size() - ending.size());
        if (const auto cardinal_stem = lookup(DAY_STEMS, stem)) return cardinal::words_to_number(*cardinal_stem);
        return cardinal::words_to_number(stem);
    }
    return std::nullopt;
}

std::optional<int128> parse_year(std::string_view text) {
    if (const auto whole = cardinal::words_to_number(text); in_range(whole, 1000, 9999)) return whole;
    std::vector<std::string_view> words = split_whitespace(text);
    std::string decomposed;
    if (words.size() == 1) {
        decomposed = cardinal::decompose_compound_public(words[0]);
        words = split_whitespace(decomposed);
    }
    if (words.size() != 2) return std::nullopt;
    const auto century = cardinal::words_to_number(words[0]);
    const auto year = cardinal::words_to_number(words[1]);
    if (!in_range(century, 10, 99) || !in_range(year, 0, 99)) return std::nullopt;
    return *century * 100 + *year;
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    if (cardinal::holds_word(t, text, &is_foreign)) return std::nullopt;

    // Day, month and year: the first month of the table found anywhere.
    for (const auto& [name, written] : MONTHS) {
        const std::size_t at = t.find(name);
        if (at == std::string_view::npos) continue;
        const auto day = day_of_month(before(t, at));
        const std::string_view rest = trim_whitespace(t.substr(at + name.size()));
        if (day && !rest.empty()) {
            if (const auto year = parse_year(rest))
                return to_decimal(*day) + ". " + std::string(written) + " " + to_decimal(*year);
        }
        break;
    }

    // Day and month.
    for (const auto& [name, written] : MONTHS) {
        if (!t.ends_with(name)) continue;
        if (const auto day = day_of_month(before(t, t.size() - name.size())))
            return to_decimal(*day) + ". " + std::string(written);
        break;
    }

    // Month and year.
    for (const auto& [name, written] : MONTHS) {
        if (!t.starts_with(name)) continue;
        const std::string_view rest = trim_whitespace(t.substr(name.size()));
        if (rest.empty()) continue;
        if (t.find(' ') == std::string_view::npos) break;
        if (const auto year = parse_year(rest)) return std::string(written) + " " + to_decimal(*year);
        break;
    }

    // Decade: "neunzehnhundert achtziger". A decade word without its number is no date at all.
    if (t.ends_with("er")) {
        for (std::string_view decade : DECADE_WORDS) {
            if (!t.ends_with(decade)) continue;
            const std::string_view number = before(t, t.size() - decade.size());
            if (number.empty()) return std::nullopt;
            const auto value = cardinal::words_to_number(number);
            if (!value) return std::nullopt;
            return to_decimal(*value) + " " + std::string(decade);
        }
    }

    if (const auto year = parse_year(t)) return to_decimal(*year);
    return std::nullopt;
}

}  // namespace lexwright::itn::de::date
