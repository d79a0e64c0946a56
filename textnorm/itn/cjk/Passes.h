#pragma once
// The shapes that the Mandarin and Japanese rewriting passes share: decimals spoken with a point
// character, and fractions spoken around a marker with the denominator before it.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/text/Utf8.h"

namespace lexwright::itn::cjk {

// The decimal that starts at character b: the numerals up to a point, then at least one digit
// character. Gives its written form (`whole` writes the numerals' bytes, or gives nothing; `digit`
// is the value of a digit character) and the character after it. The point is looked for only
// across the numerals from b, and no further than a numeral with a value can reach. Digits that a
// place goes on (三点五十: five tens) are no fraction: nothing, so no later pass writes the tens
// straight after the fraction's digits.
template <class IsNumeral, class IsPoint, class Whole, class Digit, class IsPlace>
std::optional<std::pair<std::string, std::size_t>> decimal_at(const CharText& t, std::size_t b, IsNumeral is_numeral,
                                                              IsPoint is_point, Whole whole, Digit digit,
                                                              IsPlace is_place) {
    const std::size_t limit = std::min(t.size(), b + kLongestNumeral + 1);
    std::size_t p = b;
    while (p < limit && is_numeral(t.at(p))) ++p;
    if (p == b || p == limit || !is_point(t.at(p))) return std::nullopt;
    std::optional<std::string> out = whole(t.bytes(b, p));
    if (!out) return std::nullopt;
    *out += '.';
    std::size_t end = p + 1;
    for (; end < t.size(); ++end) {
        const auto d = digit(t.at(end));
        if (!d) break;
        *out += static_cast<char>('0' + *d);
    }
    if (end == p + 1 || (end < t.size() && is_place(t.at(end)))) return std::nullopt;
    return std::make_pair(std::move(*out), end);
}

// The decimal pass: at each numeral, or after a sign word (`sign_length(t, i)` characters long,
// 0 where there is none), the decimal read by `read(t, b)` (its written form and the character
// after it) is written, with "-" after a sign. Every other byte is copied.
template <class SignLength, class Read>
std::string rewrite_decimals(std::string_view text, SignLength sign_length, Read read) {
    const CharText t(text);
    std::string out;
    out.reserve(text.size());
    std::size_t floor = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t sign = sign_length(t, i);
        if (const auto decimal = read(t, i + sign)) {
            t.copy(out, floor, i);
            if (sign > 0) out += '-';
            out += decimal->first;
            floor = i = decimal->second;
            continue;
        }
        ++i;
    }
    t.copy(out, floor, t.size());
    return out;
}

// `read` from the start of a text, with the bytes it takes in place of the character after it.
// Only the leading characters that `takes` and the one after them are decoded, all that a reader
// of those characters looks at: a pass reading at each of many places of a long text would
// otherwise decode the rest of the text each time.
template <class Read, class Takes>
std::optional<std::pair<std::string, std::size_t>> read_from_start(std::string_view text, Read read, Takes takes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const bool taken = takes(next_code_point(text, end));
        if (!taken) break;
    }
    const CharText t(text.substr(0, end));
    auto decimal = read(t, 0);
    if (!decimal) return std::nullopt;
    return std::make_pair(std::move(decimal->first), t.bytes(0, decimal->second).size());
}

// The fraction pass: at each `marker`, the numeral run before it is the denominator and the run
// after it the numerator; when both have a value, `write(t, out, stop, denominator_start,
// numerator, denominator)` writes the text from `stop` up to the numerator. Otherwise the text and
// the marker are copied.
template <class IsNumeral, class Value, class Write>
std::string rewrite_fractions(std::string_view text, std::u32string_view marker, IsNumeral is_numeral, Value value, Write write) {
    const CharText t(text);
    std::string out;
    out.reserve(text.size());
    std::size_t stop = 0;
    for (std::size_t at; (at = t.find(marker, stop)) != std::u32string_view::npos;) {
        const std::size_t after = at + marker.size();
        const std::size_t denominator_start = t.run_before(at, stop, is_numeral);
        const std::size_t numerator_end = t.run_after(after, is_numeral);
        const auto denominator = denominator_start < at ? value(t.bytes(denominator_start, at)) : std::nullopt;
        const auto numerator = numerator_end > after ? value(t.bytes(after, numerator_end)) : std::nullopt;
        if (!denominator || !numerator) {
            t.copy(out, stop, after);
            stop = after;
            continue;
        }
        write(t, out, stop, denominator_start, *numerator, *denominator);
        stop = numerator_end;
    }
    t.copy(out, stop, t.size());
    return out;
}

}  // namespace lexwright::itn::cjk
