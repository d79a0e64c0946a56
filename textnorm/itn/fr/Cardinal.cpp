#include "textnorm/itn/fr/Cardinal.h"

#include <algorithm>
#include <span>
#include <vector>

#include "textnorm/itn/common/NumberShape.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::cardinal {

static_assert(filled(ONES) && filled(TENS) && filled(SCALES));

namespace {

bool is_reading_piece(std::string_view w) {
    static const WordSet words(SCALES, ONES, TENS, std::array<std::string_view, 3>{"et", "vingt", "vingts"});
    return words.contains(w);
}

// Every reading is number words, after "moins"; or "zero" alone.
bool is_foreign(std::string_view w) { return w != "moins" && w != "zero" && !is_reading_word(w); }

// True when the words are one number: "et" joins a unit or "onze" to the tens before it ("vingt et
// un", "soixante et onze"), "quatre vingt" is eighty, and no word adds to a place already filled.
// "trois et quatre" and "dix onze" are two numbers each.
bool is_one_number(std::span<const std::string_view> words) {
    NumberShape shape({.ten_takes_units = true, .vigesimal = true});
    std::int64_t previous_term = 0;  // the value the word before added, 0 when it added none
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        std::int64_t term = 0;
        if (w == "et") {
            const auto next = i + 1 < words.size() ? lookup(ONES, words[i + 1]) : std::nullopt;
            const bool after_tens = previous_term >= 20 && previous_term <= 60 && previous_term % 10 == 0;
            if (!after_tens || !next || (*next != 1 && *next != 11)) return false;
        } else if (const auto scale = lookup(SCALES, w)) {
            if (!(*scale == 100 ? shape.hundred() : shape.scale(*scale))) return false;
        } else if (auto v = lookup(ONES, w); v || (v = lookup(TENS, w))) {
            term = *v;
            const std::string_view next = i + 1 < words.size() ? words[i + 1] : std::string_view{};
            if (term >= 2 && term <= 4 && (next == "vingt" || next == "vingts")) {
                term *= 20;
                ++i;
            }
            if (!shape.add(term)) return false;
        } else if (w == "vingt" || w == "vingts") {
            term = 20;
            if (!shape.add(term)) return false;
        } else {
            return false;
        }
        previous_term = term;
    }
    return true;
}

}  // namespace

bool is_reading_word(std::string_view word) {
    for (std::size_t from = 0; from <= word.size();) {
        const std::size_t hyphen = std::min(word.find('-', from), word.size());
        const std::string_view piece = word.substr(from, hyphen - from);
        if (!piece.empty() && !is_reading_piece(piece)) return false;
        from = hyphen + 1;
    }
    return true;
}

std::optional<int128> words_to_number(std::string_view text) {
    const std::string spaced = replace_all(text, "-", " ");
    // Taking out " et " leaves every other word as it was, and a word that is no number word ends
    // the reading: look for one before copying the text again (a sentence's spans mostly hold one).
    for (std::size_t pos = 0;;) {
        const std::string_view w = next_word(spaced, pos);
        if (w.empty()) break;
        if (!is_reading_piece(w)) return std::nullopt;
    }
    if (!is_one_number(split_whitespace(spaced))) return std::nullopt;
    const std::string joined = replace_all(spaced, " et ", " ");
    const std::vector<std::string_view> words = split_whitespace(joined);
    if (words.empty()) return std::nullopt;
    int128 total = 0;    // groups closed by a scale word
    int128 current = 0;  // the group being read
    int128 last = 0;     // what the previous word added to current, 0 after a scale word
    for (std::string_view w : words) {
        if (const auto scale = lookup(SCALES, w)) {
            if (*scale == 100) {
                if (current == 0)
                    current = 100;
                else if (__builtin_mul_overflow(current, int128(100), &current))
                    return std::nullopt;
            } else {
                int128 group;
                if (__builtin_mul_overflow(*scale, current <= 1 ? int128(1) : current, &group) ||
                    __builtin_add_overflow(total, group, &total))
                    return std::nullopt;
                current = 0;
            }
            last = 0;
        } else if (auto v = lookup(ONES, w); v || (v = lookup(TENS, w))) {
            if (__builtin_add_overflow(current, int128(*v), &current)) return std::nullopt;
            last = *v;
        } else if (w == "vingt" || w == "vingts") {
            if (last >= 2 && last <= 4) {
                // "quatre vingt": the four multiplies the twenty.
                if (__builtin_add_overflow(current, last * 19, &current)) return std::nullopt;
                last *= 20;
            } else {
                if (__builtin_add_overflow(current, int128(20), &current)) return std::nullopt;
                last = 20;
            }
        } else {
            return std::nullopt;
        }
    }
    int128 result;
    if (__builtin_add_overflow(total, current, &result) || result == 0) return std::nullopt;
    return result;
}

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    std::string_view text = trim_whitespace(lowered);
    if (shared_span_holds_word(text, &is_foreign)) return std::nullopt;
    static constexpr std::array<std::string_view, 10> kDigits{"un", "une", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"};
    if (contains(kDigits, text)) return std::nullopt;
    if (text == "zero") return std::string(text);
    if (text.find(' ') != std::string_view::npos) {
        static constexpr std::string_view kMarks[] = {
            "cent",     "cents",     "mille",   "mil",      "million",   "millions",  "milliard", "milliards",
            "billion",  "billions",  "billiard", "billiards", "trillion", "trillions", " et "};
        const bool marked = std::any_of(std::begin(kMarks), std::end(kMarks),
                                        [&](std::string_view m) { return text.find(m) != std::string_view::npos; });
        const bool negated_word = text.starts_with("moins ") && std::count(text.begin(), text.end(), ' ') == 1;
        if (!marked && !negated_word) return std::nullopt;
    }
    return read_with_sign(text, {"moins "}, words_to_number);
}

}  // namespace lexwright::itn::fr::cardinal
