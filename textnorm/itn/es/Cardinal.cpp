#include "textnorm/itn/es/Cardinal.h"

#include <algorithm>
#include <span>
#include <vector>

#include "textnorm/itn/common/NumberShape.h"
#include "textnorm/itn/es/WordFilters.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::cardinal {

static_assert(filled(ONES) && filled(TENS) && filled(HUNDREDS) && filled(SCALES) && filled(PASSTHROUGH));

namespace {

// "mil millones" and its kind are one multiplied scale each, written as one token before reading.
constexpr int128 kMilTrillones = int128(1000000000000000000) * 1000;
constexpr std::pair<std::string_view, std::string_view> kMarkers[] = {
    {"mil trillones", "MIL_TRILLONES"}, {"mil billones", "MIL_BILLONES"}, {"mil millones", "MIL_MILLONES"}};

std::optional<int128> marker_value(std::string_view w) {
    if (w == "MIL_TRILLONES") return kMilTrillones;
    if (w == "MIL_BILLONES") return int128(1000000000000000);
    if (w == "MIL_MILLONES") return int128(1000000000);
    return std::nullopt;
}

bool is_large_number_word(std::string_view w) { return lookup(HUNDREDS, w) || lookup(SCALES, w); }

// The words that show that a text of several words is about a number: not the single digits.
bool is_number_word(std::string_view w) {
    if (is_large_number_word(w) || lookup(TENS, w) || w == "y" || w == "menos" || w == "entre") return true;
    const auto one = lookup(ONES, w);
    return one && *one >= 10;
}

// Adds `value` times the group being read (at least once) to `sum`.
bool add_scaled(int128& sum, int128 value, int128 current) {
    int128 group;
    return !__builtin_mul_overflow(value, current > 1 ? current : int128(1), &group) &&
           !__builtin_add_overflow(sum, group, &sum);
}

// Every reading is number words, after ", ", "entre" or "menos" or between "entre" and "y"; or a
// word left as it is.
bool is_foreign(std::string_view w) {
    return !is_reading_word(w) && w != "," && w != "entre" && w != "menos" && !contains(PASSTHROUGH, w);
}

// True when the marked words are one number: "y" joins the tens to a unit ("treinta y cinco") or
// follows a hundred ("ciento y uno"), and no word adds to a place already filled. "tres y cuatro"
// and "diez once" are two numbers each.
bool is_one_number(std::span<const std::string_view> words) {
    NumberShape shape({.thousands_before_larger_scale = true});
    std::optional<int128> previous_term;  // the value of the word before, when it added to the group
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        std::optional<int128> term;
        if (w == "y") {
            const int128 before = previous_term.value_or(0);
            const int128 next = i + 1 < words.size() ? lookup(ONES, words[i + 1]).value_or(0) : 0;
            const bool after_tens = before >= 20 && before <= 90 && before % 10 == 0;
            if (next == 0 || !((after_tens && next <= 9) || before >= 100)) return false;
        } else if (auto marker = marker_value(w); marker || (marker = lookup(SCALES, w))) {
            if (!shape.scale(*marker)) return false;
        } else if (auto v = lookup(HUNDREDS, w); v || (v = lookup(ONES, w)) || (v = lookup(TENS, w))) {
            if (!shape.add(*v)) return false;
            term = v;
        } else {
            return false;
        }
        previous_term = term;
    }
    return true;
}

}  // namespace

bool is_reading_word(std::string_view w) {
    static const WordSet words(SCALES, HUNDREDS, ONES, TENS, std::array<std::string_view, 1>{"y"});
    return words.contains(w) || marker_value(w);
}

std::optional<int128> words_to_number(std::string_view text) {
    const std::string_view trimmed = trim_whitespace(text);
    if (trimmed.empty()) return std::nullopt;
    // A word no table knows stays a word of its own after marking (or joins a marker it does not
    // equal) and ends the reading: look for one before copying the text once per marker.
    for (std::size_t pos = 0;;) {
        const std::string_view w = next_word(trimmed, pos);
        if (w.empty()) break;
        if (!is_reading_word(w)) return std::nullopt;
    }
    std::string marked(trimmed);
    for (const auto& [phrase, marker] : kMarkers) marked = replace_all(marked, phrase, marker);
    if (!is_one_number(split_whitespace(marked))) return std::nullopt;
    const std::vector<std::string_view> words = collect_words_filtered(marked);
    if (words.empty()) return std::nullopt;
    int128 total = 0;
    int128 current = 0;
    for (std::string_view w : words) {
        if (const auto marker = marker_value(w)) {
            if (!add_scaled(total, *marker, current)) return std::nullopt;
            current = 0;
        } else if (const auto scale = lookup(SCALES, w)) {
            if (*scale == 1000) {
                int128 thousands = 0;
                if (!add_scaled(thousands, 1000, current)) return std::nullopt;
                current = thousands;
            } else {
                if (!add_scaled(total, *scale, current)) return std::nullopt;
                current = 0;
            }
        } else if (auto v = lookup(HUNDREDS, w); v || (v = lookup(ONES, w)) || (v = lookup(TENS, w))) {
            if (__builtin_add_overflow(current, *v, &current)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    int128 result;
    if (__builtin_add_overflow(total, current, &result)) return std::nullopt;
    if (result == 0 && trimmed != "cero") return std::nullopt;
    return result;
}

// The digit words lead ONES: a word is looked up among them only.
constexpr std::size_t kDigitRows = [] {
    std::size_t n = 0;
    while (n < ONES.size() && ONES[n].second <= 9) ++n;
    return n;
}();
static_assert(std::none_of(ONES.begin() + kDigitRows, ONES.end(), [](const auto& row) { return row.second <= 9; }));

std::optional<int> word_to_digit(std::string_view word) {
    if (word == "un") return 1;
    const auto v = lookup(std::span(ONES).first(kDigitRows), word);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    std::string_view t = trim_whitespace(lowered);
    if (t.empty()) return std::nullopt;
    // Every reading begins with a number word or one of the words before one; a sentence's words
    // around a number are read by none.
    std::size_t pos = 0;
    if (is_foreign(next_word(t, pos)) || shared_span_holds_word(t, &is_foreign)) return std::nullopt;
    if (t.starts_with(", ")) {
        const std::string_view rest = t.substr(2);
        if (contains(PASSTHROUGH, rest)) return ", " + std::string(rest);
        const auto n = words_to_number(rest);
        if (!n) return std::nullopt;
        return ", " + to_decimal(*n);
    }
    if (t.starts_with("entre ") && t.find(" y ") != std::string_view::npos) {
        const std::size_t y = t.find(" y ", 6);
        if (y == std::string_view::npos) return std::nullopt;
        const auto a = words_to_number(t.substr(6, y - 6));
        const auto b = words_to_number(t.substr(y + 3));
        if (!a || !b) return std::nullopt;
        return "entre " + to_decimal(*a) + " y " + to_decimal(*b);
    }
    if (contains(PASSTHROUGH, t)) return std::string(t);
    if (t.find(' ') != std::string_view::npos) {
        const std::vector<std::string_view> words = split_whitespace(t);
        bool any_number_word = false;
        bool any_large = false;
        for (std::string_view w : words) {
            any_number_word = any_number_word || is_number_word(w);
            any_large = any_large || is_large_number_word(w);
        }
        if (!any_number_word) return std::nullopt;
        // A string of small numbers ("veinte treinta cuarenta cincuenta") is left to other rules.
        if (collect_es_number_words(words).size() >= 4 && !any_large) return std::nullopt;
    }
    return read_with_sign(t, {"menos "}, words_to_number);
}

}  // namespace lexwright::itn::es::cardinal
