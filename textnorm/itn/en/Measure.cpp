#include "textnorm/itn/en/Measure.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::measure {

static_assert(filled(unit_table) && filled(BARE_UNITS));

namespace {

using Text = std::optional<std::string>;

// The number in front of a unit: a decimal when it holds "point", else a cardinal.
Text number_text(std::string_view words) {
    words = trim_whitespace(words);
    if (words.find(" point ") != std::string_view::npos || words.starts_with("point ")) return decimal::parse(words);
    return words_to_digits(words);
}

// Compared from the last byte back, where most suffixes of the unit table differ.
bool ends_with_suffix(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 1; i <= suffix.size(); ++i)
        if (text[text.size() - i] != suffix[suffix.size() - i]) return false;
    return true;
}

// The unit table's rows grouped by their last byte, each group in table order, so that a text is
// held only against the suffixes that can end it and the first that does still wins.
struct SuffixGroups {
    std::array<std::uint8_t, unit_table.size()> rows{};
    std::array<std::uint8_t, 257> start{};
};

constexpr SuffixGroups group_suffixes() {
    static_assert(unit_table.size() < 256);
    SuffixGroups g;
    std::array<std::size_t, 256> count{};
    for (const auto& [spoken, written] : unit_table) ++count[static_cast<unsigned char>(spoken.back())];
    for (std::size_t b = 0; b < 256; ++b) g.start[b + 1] = static_cast<std::uint8_t>(g.start[b] + count[b]);
    std::array<std::size_t, 256> next{};
    for (std::size_t b = 0; b < 256; ++b) next[b] = g.start[b];
    for (std::size_t i = 0; i < unit_table.size(); ++i)
        g.rows[next[static_cast<unsigned char>(unit_table[i].first.back())]++] = static_cast<std::uint8_t>(i);
    return g;
}
constexpr SuffixGroups SUFFIX_GROUPS = group_suffixes();

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {}) {
    std::string out(a);
    out.append(b).append(c).append(d);
    return out;
}

// The last blank-separated word of a phrase.
constexpr std::string_view last_word_of(std::string_view phrase) {
    const std::size_t blank = phrase.rfind(' ');
    return blank == std::string_view::npos ? phrase : phrase.substr(blank + 1);
}

constexpr bool lower_letters(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Every reading ends with a unit: a row of the unit table ending the text, or a unit that
// unit_symbol names (a row without its blank, also without its final s's, or a bare unit).
bool is_last_unit_word(std::string_view word) {
    static const WordSet words = [] {
        std::vector<std::string_view> last;
        for (const auto& [spoken, written] : unit_table) {
            last.push_back(last_word_of(spoken));
            last.push_back(last_word_of(trim_end_char(spoken, 's')));
        }
        for (const auto& [spoken, written] : BARE_UNITS) last.push_back(last_word_of(spoken));
        return WordSet(last);
    }();
    return words.contains(word);
}

constexpr bool units_end_in_lower_letters() {
    for (const auto& [spoken, written] : unit_table)
        if (!lower_letters(last_word_of(spoken))) return false;
    for (const auto& [spoken, written] : BARE_UNITS)
        if (!lower_letters(last_word_of(spoken))) return false;
    return true;
}
static_assert(units_end_in_lower_letters());

// Every reading reads the text's first word as the start of its number, or as the sign before it:
// a number word, "point", "minus" or "negative".
bool may_begin_quantity(std::string_view word) {
    return cardinal::is_reading_word(word) || word == "point" || word == "minus" || word == "negative";
}

// True when the lower-cased, trimmed text can be no quantity: its first word begins no number, or it
// ends in no unit word. The text's trailing letters stand for its last word: a unit word is letters
// only, so a last word that is one is exactly the letters that end the text.
bool no_quantity(std::string_view t) {
    std::size_t pos = 0;
    if (!may_begin_quantity(next_word(t, pos))) return true;
    std::size_t begin = t.size();
    while (begin > 0 && t[begin - 1] >= 'a' && t[begin - 1] <= 'z') --begin;
    return !is_last_unit_word(t.substr(begin));
}

Text per_unit(std::string_view t, std::string_view per, std::string_view power) {
    const std::size_t at = t.find(per);
    if (at == std::string_view::npos) return std::nullopt;
    const auto number = number_text(t.substr(0, at));
    const auto unit = unit_symbol(t.substr(at + per.size()));
    if (!number || !unit) return std::nullopt;
    return joined(*number, " /", *unit, power);
}

}  // namespace

std::optional<std::string> unit_symbol(std::string_view text) {
    const std::string_view u = trim_whitespace(text);
    for (const auto& [spoken, written] : unit_table) {
        const std::string_view k = spoken.substr(1);
        if (u.empty() || u[0] != k[0]) continue;
        if (u == k || u == trim_end_char(k, 's')) return std::string(written);
    }
    if (const auto written = lookup(BARE_UNITS, u)) return std::string(*written);
    return std::nullopt;
}

std::optional<Quantity> parse_quantity(std::string_view text) {
    std::string_view rest = text;
    std::string_view sign;
    if (rest.size() >= 6 && rest.starts_with("minus ")) {
        rest.remove_prefix(6);
        sign = "-";
    }
    std::string unit;
    std::string_view number;
    if (rest.size() >= 15 && rest.ends_with(" miles per hour")) {
        unit = "mph";
        number = rest.substr(0, rest.size() - 15);
    } else if (const std::size_t square = rest.find(" square "); square != std::string_view::npos) {
        const auto u = unit_symbol(rest.substr(square + 8));
        if (!u) return std::nullopt;
        unit = *u == "ft" ? "sq ft" : *u == "mi" ? "sq mi" : *u + "²";
        number = rest.substr(0, square);
    } else if (const std::size_t cubic = rest.find(" cubic "); cubic != std::string_view::npos) {
        const auto u = unit_symbol(rest.substr(cubic + 7));
        if (!u) return std::nullopt;
        unit = *u + "³";
        number = rest.substr(0, cubic);
    } else {
        if (rest.empty()) return std::nullopt;
        const auto last = static_cast<unsigned char>(rest.back());
        bool found = false;
        for (std::size_t k = SUFFIX_GROUPS.start[last]; k < SUFFIX_GROUPS.start[last + 1]; ++k) {
            const auto& [spoken, written] = unit_table[SUFFIX_GROUPS.rows[k]];
            if (!ends_with_suffix(rest, spoken)) continue;
            unit = written;
            number = rest.substr(0, rest.size() - spoken.size());
            found = true;
            break;
        }
        if (!found) return std::nullopt;
    }
    const auto digits = number_text(number);
    if (!digits) return std::nullopt;
    return Quantity{joined(sign, *digits), unit};
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(trim_whitespace(text), lowered_buffer);
    const std::string_view t = lowered;
    if (no_quantity(t)) return std::nullopt;
    Text special;
    if (t.size() >= 15 && t.ends_with(" miles per hour")) {
        if (const auto n = number_text(t.substr(0, t.size() - 15))) special = *n + " mph";
    } else if (constexpr std::string_view force = " kilograms force per square centimeter";
               t.size() >= force.size() && t.ends_with(force)) {
        if (const auto n = number_text(t.substr(0, t.size() - force.size()))) special = *n + " kgf/cm²";
    } else if (t.find(" per square ") != std::string_view::npos) {
        special = per_unit(t, " per square ", "²");
    } else if (t.find(" per cubic ") != std::string_view::npos) {
        special = per_unit(t, " per cubic ", "³");
    } else if (const std::size_t per = t.find(" per "); per != std::string_view::npos) {
        const auto quantity = parse_quantity(t.substr(0, per));
        const auto second = unit_symbol(t.substr(per + 5));
        if (quantity && second) special = joined(quantity->number, " ", quantity->unit, joined("/", *second));
    }
    if (special) return special;
    const auto quantity = parse_quantity(t);
    if (!quantity) return std::nullopt;
    return joined(quantity->number, " ", quantity->unit);
}

}  // namespace lexwright::itn::en::measure
