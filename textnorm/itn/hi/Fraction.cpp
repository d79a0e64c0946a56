#include "textnorm/itn/hi/Fraction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::fraction {

static_assert(filled(TIME_WORDS) && filled(STANDALONE) && filled(NOUNS) && filled(MIXED) && filled(QUANTITY_FRACTIONS));
static_assert(contains(cardinal::FRACTION_WORDS, MIXED[0].first) && contains(cardinal::FRACTION_WORDS, MIXED[1].first) &&
              contains(cardinal::FRACTION_WORDS, QUANTITY_FRACTIONS[0].first));

namespace {

// The words of a phrase sit at most this far from its first word.
constexpr std::size_t kPhraseWindow = 12;

using Words = std::span<const std::string_view>;

// The value of a unit or scale word.
std::int64_t unit_or_scale(std::string_view word) {
    if (const auto v = cardinal::word_to_value(word)) return *v;
    return *cardinal::scale_value(word);
}

}  // namespace

bool is_quantity_word(std::string_view word) { return contains(cardinal::FRACTION_WORDS, word); }

bool is_time_word(std::string_view word) { return contains(TIME_WORDS, word); }

bool is_number_word(std::string_view word) {
    return cardinal::word_to_value(word) || cardinal::scale_value(word) || is_quantity_word(word);
}

bool scale_follows(Words words, std::size_t pos) {
    for (std::size_t j = pos; j < words.size() && is_number_word(words[j]); ++j)
        if (cardinal::scale_value(words[j])) return true;
    return false;
}

namespace {

// parse_bata_fraction over a number-word test of the positions, so the pass tests each word once.
template <class IsNumberAt>
std::optional<std::pair<std::string, std::size_t>> bata_fraction(Words words, std::size_t start, IsNumberAt is_number_at) {
    const std::size_t window_end = std::min(words.size(), start + kPhraseWindow);
    std::size_t over = start;
    while (over < window_end && words[over] != kOver) {
        if (!is_number_at(over)) return std::nullopt;
        ++over;
    }
    if (over == window_end || over == start) return std::nullopt;
    const auto numerator = cardinal::words_to_number(words.subspan(start, over - start));
    if (!numerator || over + 1 == words.size()) return std::nullopt;
    std::size_t end = over + 1;
    while (end < words.size() && is_number_at(end)) ++end;
    const auto denominator = cardinal::words_to_number(words.subspan(over + 1, end - over - 1));
    if (!denominator) return std::nullopt;
    return std::make_pair(cardinal::to_devanagari(*numerator) + "/" + cardinal::to_devanagari(*denominator),
                          end - start);
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> parse_bata_fraction(Words words, std::size_t start) {
    return bata_fraction(words, start, [&](std::size_t j) { return is_number_word(words[j]); });
}

std::string process(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    if (words.empty()) return std::string(text);
    const std::size_t n = words.size();

    // Each word is looked up once: whether it has a value as a unit or scale word, whether it is a
    // number word, and whether a scale word follows it over number words (filled from the right, so
    // a long run of number words is walked once). One byte a word: a long text's flags stay small.
    enum : unsigned char { kNumber = 1, kScaleAhead = 2, kValue = 4 };
    // The flags of a short text (a phrase, a sentence) stay on the stack.
    constexpr std::size_t kInlineWords = 64;
    std::array<unsigned char, kInlineWords> inline_flags{};
    std::vector<unsigned char> heap_flags;
    if (n + 1 > kInlineWords) heap_flags.resize(n + 1, 0);
    const std::span<unsigned char> flags =
        n + 1 > kInlineWords ? std::span<unsigned char>(heap_flags) : std::span<unsigned char>(inline_flags).first(n + 1);
    for (std::size_t k = n; k > 0; --k) {
        const std::size_t j = k - 1;
        const bool scale = cardinal::scale_value(words[j]).has_value();
        const bool value = scale || cardinal::word_to_value(words[j]).has_value();
        if (!value && !is_quantity_word(words[j])) continue;
        flags[j] = kNumber;
        if (value) flags[j] |= kValue;
        if (scale || (flags[k] & kScaleAhead)) flags[j] |= kScaleAhead;
    }
    auto is_number_at = [&](std::size_t j) { return (flags[j] & kNumber) != 0; };

    std::string out;
    out.reserve(text.size() + 1);
    // Appends "<number in Devanagari digits><separator><rest>" as one word.
    auto append_number = [&](std::int64_t value, std::string_view separator, std::string_view rest) {
        append_word(out, cardinal::to_devanagari(value));
        out += separator;
        out += rest;
    };
    for (std::size_t i = 0; i < n;) {
        const std::string_view w = words[i];
        const std::string_view next = i + 1 < n ? words[i + 1] : std::string_view();

        if (const auto fixed = lookup(STANDALONE, w)) {
            append_word(out, *fixed);
            ++i;
            continue;
        }
        if (i + 1 < n && (flags[i] & kValue)) {
            if (const auto denominator = lookup(NOUNS, next)) {
                append_number(unit_or_scale(w), "/", *denominator);
                i += 2;
                continue;
            }
        }

        // A whole number, "सही", then a fraction with "बटा".
        bool done = false;
        const std::size_t window_end = std::min(n, i + kPhraseWindow);
        for (std::size_t j = i; j < window_end; ++j) {
            if (words[j] == kAnd) {
                if (j > i) {
                    const auto whole = cardinal::words_to_number(Words(words).subspan(i, j - i));
                    const auto part = bata_fraction(words, j + 1, is_number_at);
                    if (whole && part) {
                        append_number(*whole, " ", part->first);
                        i = j + 1 + part->second;
                        done = true;
                    }
                }
                break;
            }
            const bool counts = is_number_at(j) && (words[j] != "सौ" || j + 1 < window_end);
            if (!counts) break;
        }
        if (done) continue;

        if (const auto part = bata_fraction(words, i, is_number_at)) {
            append_word(out, part->first);
            i += part->second;
            continue;
        }

        if (const auto mixed = lookup(MIXED, w); mixed && !is_number_at(i + 1) && !is_time_word(next)) {
            append_word(out, *mixed);
            ++i;
            continue;
        }

        if (const auto bare = lookup(QUANTITY_FRACTIONS, w)) {
            if (i + 1 == n) {
                append_word(out, *bare);
                ++i;
                continue;
            }
            if (!(flags[i + 1] & kScaleAhead) && !is_time_word(next)) {
                std::size_t end = i + 1;
                while (end < n && (flags[end] & kValue)) ++end;
                const auto x = end > i + 1 ? cardinal::words_to_number(Words(words).subspan(i + 1, end - i - 1))
                                           : std::nullopt;
                if (!x) {
                    append_word(out, *bare);
                    ++i;
                    continue;
                }
                // "पौने चार" is a quarter less than four.
                const std::int64_t whole = w.starts_with("पौन") ? *x - 1 : *x;
                append_number(whole, " ", *bare);
                i = end;
                continue;
            }
        }

        append_word(out, w);
        ++i;
    }
    return out;
}

}  // namespace lexwright::itn::hi::fraction
