#pragma once
// Which units of a measure table may end a text, in the order the measure rules try them.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/NumberReader.h"

namespace lexwright::tn {

// The symbol ends the text and the text is the symbol alone, or a blank or an ASCII digit stands
// before it. A one-byte letter symbol ("m", "g") needs the blank: "5m" is no measure.
inline bool unit_matches(std::string_view text, std::string_view symbol) {
    if (symbol.empty() || !text.ends_with(symbol)) return false;
    if (text.size() == symbol.size()) return true;
    const char before = text[text.size() - symbol.size() - 1];
    if (before == ' ') return true;
    const bool letter = symbol.size() == 1 && is_ascii_letter(symbol[0]);
    return !letter && is_ascii_digit(before);
}

// The entries of a table of (symbol, unit) pairs whose symbol matches, longest symbol first;
// entries of one length keep the table's order.
template <class Table>
std::vector<const typename Table::value_type*> unit_candidates(std::string_view text, const Table& units) {
    std::vector<const typename Table::value_type*> found;
    for (const auto& entry : units)
        if (unit_matches(text, entry.first)) found.push_back(&entry);
    std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
    return found;
}

// The first reading of the text as a number and a matching unit, the longest unit tried first:
// `read(number, unit)` gets the trimmed, non-empty text before the symbol and the unit's entry.
template <class Table, class Read>
std::optional<std::string> read_measure(std::string_view text, const Table& units, Read read) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    for (const auto* entry : unit_candidates(token, units)) {
        const std::string_view number = trim_whitespace(token.substr(0, token.size() - entry->first.size()));
        if (number.empty()) continue;
        if (auto spoken = read(number, entry->second)) return spoken;
    }
    return std::nullopt;
}

// The number before a unit in a language's words: `minus` and a blank for a leading "-", the integer
// part's words, then `point` and the fraction's digit words for a decimal number. Only the number
// itself is read: "ab5 km" would leave a word unread, "3 4 km" holds two numbers, and "5, km" has no
// fraction digits to speak.
struct MeasureNumber {
    std::string words;
    std::int64_t value = 0;
    bool decimal = false;
};

template <class Words, class Spell>
std::optional<MeasureNumber> read_measure_number(std::string_view number, NumberFormat format, std::string_view minus,
                                                 std::string_view point, Words words, Spell spell) {
    const auto read = read_number(number, format);
    if (!read) return std::nullopt;
    const auto value = integer_value(*read);
    if (!value || (read->decimal_mark && read->fraction.empty())) return std::nullopt;
    MeasureNumber out{read->negative ? std::string(minus) + " " : std::string(), *value, read->decimal_mark != 0};
    out.words += words(*value);
    if (out.decimal) out.words.append(" ").append(point).append(" ").append(spell(read->fraction));
    return out;
}

}  // namespace lexwright::tn
