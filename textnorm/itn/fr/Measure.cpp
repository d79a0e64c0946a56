#include "textnorm/itn/fr/Measure.h"

#include <algorithm>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::measure {

static_assert(filled(PER_UNITS) && filled(SPEED_UNITS) && filled(AREA_VOLUME_UNITS) && filled(UNITS));

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// The first row whose key ends the text.
template <class Table>
const Row* ending_row(std::string_view text, const Table& table) {
    for (const Row& row : table)
        if (text.ends_with(row.first)) return &row;
    return nullptr;
}

std::optional<std::string> number_before(std::string_view text, const Row& row) {
    return measure_number(trim_whitespace(text.substr(0, text.size() - row.first.size())));
}

constexpr std::size_t kLongestUnit = [] {
    std::size_t n = 0;
    for (const auto& row : PER_UNITS) n = std::max(n, row.first.size());
    for (const auto& row : SPEED_UNITS) n = std::max(n, row.first.size());
    for (const auto& row : AREA_VOLUME_UNITS) n = std::max(n, row.first.size());
    for (const auto& row : UNITS) n = std::max(n, row.first.size());
    return n;
}();

// Every measure begins with its number or "moins", unless its unit, found at the end of the text,
// begins inside the first word: then the text is no longer than its first word and a unit.
bool may_begin(std::string_view t) {
    std::size_t pos = 0;
    const std::string_view first = next_word(t, pos);
    return decimal::is_reading_word(first) || t.size() - first.size() < kLongestUnit;
}

}  // namespace

std::optional<std::string> measure_number(std::string_view phrase) {
    if (phrase.empty()) return std::nullopt;
    if (phrase == "zéro" || phrase == "zero") return "0";
    if (phrase.find("virgule") != std::string_view::npos) return decimal::parse(phrase);
    const auto value = cardinal::words_to_number(phrase);
    if (!value) return std::nullopt;
    return decimal::group_thousands(to_decimal(*value));
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    if (!may_begin(t)) return std::nullopt;

    // "cinquante kilomètres par heure" ends in " par heure" too: a failing number there goes on to
    // the speeds.
    for (const Row* row : {ending_row(t, PER_UNITS), ending_row(t, SPEED_UNITS)}) {
        if (!row) continue;
        if (const auto number = number_before(t, *row)) return *number + " " + std::string(row->second);
    }

    std::string_view sign;
    if (t.starts_with("moins ")) {
        t.remove_prefix(6);
        sign = "-";
    }
    const Row* row = ending_row(t, AREA_VOLUME_UNITS);
    if (!row) row = ending_row(t, UNITS);
    if (!row) return std::nullopt;
    const auto number = number_before(t, *row);
    if (!number) return std::nullopt;
    return std::string(sign) + *number + " " + std::string(row->second);
}

}  // namespace lexwright::itn::fr::measure
