#include "textnorm/itn/hi/Measure.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "textnorm/itn/hi/Amounts.h"
#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/NumberRuns.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::measure {

static_assert(filled(UNITS));

namespace {

using Words = std::span<const std::string_view>;

constexpr std::string_view kBy = "बाई";
// "बाई" stands within this many words of a dimension's first word.
constexpr std::size_t kDimensionWindow = 8;
// The unit name starts at most this many words after the quantity's first word.
constexpr std::size_t kQuantityWindow = 15;

// Each unit form's first word, in the order of UNITS.
constexpr auto kFirstWords = [] {
    std::array<std::string_view, UNITS.size()> firsts{};
    for (std::size_t u = 0; u < UNITS.size(); ++u) firsts[u] = UNITS[u].first.substr(0, UNITS[u].first.find(' '));
    return firsts;
}();

// Whether some unit's form starts with the word: most words start none, and then need not meet
// every form.
bool starts_a_unit(std::string_view word) {
    static const WordSet firsts(kFirstWords);
    return firsts.contains(word);
}

// The words of the unit form `u` at `at`, or 0; the first word is compared before the rest.
std::size_t unit_form_at(Words words, std::size_t at, std::size_t u) {
    return words[at] == kFirstWords[u] ? form_at(words, at, UNITS[u].first) : 0;
}

// The first unit at `at`: its symbol and its number of words.
std::optional<std::pair<std::string_view, std::size_t>> unit_at(Words words, std::size_t at) {
    if (at >= words.size() || !starts_a_unit(words[at])) return std::nullopt;
    for (std::size_t u = 0; u < UNITS.size(); ++u)
        if (const std::size_t f = unit_form_at(words, at, u)) return std::make_pair(UNITS[u].second, f);
    return std::nullopt;
}

// The outcome of one reading at a position: a piece, no match (try further), or the position given up.
struct Reading {
    std::optional<std::string> piece;
    bool give_up = false;
};

// A quantity in quarters, written whole, or with its fraction's decimals and no trailing zero.
std::string quarters_text(std::int64_t quarters) {
    const bool negative = quarters < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(quarters) : static_cast<std::uint64_t>(quarters);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / 4);
    static constexpr std::string_view kFractions[] = {"", ".25", ".5", ".75"};
    out += kFractions[magnitude % 4];
    return cardinal::to_devanagari_str(out);
}

// A quantity with a fraction word at its head, from the words after it.
Reading fraction_quantity(const NumberRuns& runs, Words words, std::size_t i, std::size_t j, std::string_view symbol) {
    const std::string_view head = words[i];
    std::string unit(" ");
    unit += symbol;
    if (j == i + 1) {
        if (head != "ढाई" && head != "डेढ़") return {std::nullopt, true};
        std::string piece(head == "ढाई" ? "२.५" : "१.५");
        return {piece += unit};
    }
    const auto rest = words.subspan(i + 1, j - i - 1);
    const auto whole = runs.read(i + 1, j);
    if (!whole) return {std::nullopt, true};
    const std::int64_t lowest = cardinal::find_lowest_scale(rest);
    const bool scaled = std::any_of(rest.begin(), rest.end(), [](std::string_view w) { return cardinal::scale_value(w).has_value(); });
    std::int64_t value = 0;
    if (head == "ढाई" || head == "डेढ़") {
        // Whole numbers: without a scale word the half of one is nothing.
        const std::int64_t added = head == "ढाई" ? lowest + lowest / 2 : lowest / 2;
        if (__builtin_add_overflow(*whole, added, &value)) return {std::nullopt, true};
        return {cardinal::to_devanagari(value) + unit};
    }
    // Quarters: a quarter or a half of the lowest scale, or of one.
    std::int64_t part = 0;
    if (head == "सवा")
        part = scaled ? lowest : 1;
    else if (head == "साढ़े")
        part = scaled ? lowest * 2 : 2;
    else
        part = scaled ? -lowest : -1;
    if (__builtin_mul_overflow(*whole, 4, &value) || __builtin_add_overflow(value, part, &value)) return {std::nullopt, true};
    return {quarters_text(value) + unit};
}

Reading quantity(const NumberRuns& runs, Words words, std::size_t i, std::size_t j, std::string_view symbol) {
    for (std::size_t k = i; k < j; ++k) {
        if (words[k] != kPointWord) continue;
        const PointAmount amount = point_amount(runs, words, i, k, j);
        if (amount.unreadable) return {std::nullopt, true};
        if (!amount.text) return {};
        return {*amount.text + " " + std::string(symbol)};
    }
    if (runs.number_end(i) < j) return {};
    if (fraction::is_quantity_word(words[i])) return fraction_quantity(runs, words, i, j, symbol);
    const auto v = runs.read(i, j);
    if (!v) return {std::nullopt, true};
    return {cardinal::to_devanagari(*v) + " " + std::string(symbol)};
}

// "x बाई y" and an optional unit: the piece and the position after it. Nothing to go on with the
// quantities.
std::optional<std::pair<std::string, std::size_t>> dimensions(const NumberRuns& runs, Words words, std::size_t i) {
    const std::size_t n = words.size();
    const std::size_t last = std::min(n, i + kDimensionWindow);
    for (std::size_t j = i + 1; j < last; ++j) {
        if (words[j] != kBy) continue;
        if (runs.value_end(i) < j) continue;
        const auto x = runs.read(i, j);
        if (!x) return std::nullopt;
        const std::size_t r = runs.value_end(j + 1);
        if (r == j + 1) continue;
        const auto y = runs.read(j + 1, r);
        if (!y) return std::nullopt;
        std::string piece = cardinal::to_devanagari(*x) + "x" + cardinal::to_devanagari(*y);
        std::size_t end = r;
        if (r < n) {
            if (const auto unit = unit_at(words, r)) {
                piece.append(" ").append(unit->first);
                end += unit->second;
            }
        }
        return std::make_pair(std::move(piece), end);
    }
    return std::nullopt;
}

}  // namespace

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t n = words.size();
    const NumberRuns runs(words);
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        if (runs.has_value(i)) {
            if (const auto dims = dimensions(runs, words, i)) {
                append_word(out, dims->first);
                return dims->second;
            }
        }
        // A quantity never starts inside a spoken decimal, and all its words are number words or
        // the decimal word.
        const bool after_point = i > 0 && words[i - 1] == kPointWord;
        const std::size_t last = after_point ? i : amount_end(runs, words, i, kQuantityWindow - 1);
        for (std::size_t j = i + 1; j <= last && j < n; ++j) {
            if (!starts_a_unit(words[j])) continue;
            for (std::size_t u = 0; u < UNITS.size(); ++u) {
                const std::size_t f = unit_form_at(words, j, u);
                if (f == 0) continue;
                const Reading reading = quantity(runs, words, i, j, UNITS[u].second);
                if (reading.give_up) return std::nullopt;
                if (!reading.piece) continue;
                append_word(out, *reading.piece);
                return j + f;
            }
        }
        return std::nullopt;
    });
}

}  // namespace lexwright::itn::hi::measure
