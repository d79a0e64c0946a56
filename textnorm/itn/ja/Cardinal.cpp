/*
 * Reads kanji numerals into integers and writes them as Arabic digits with thousands separators.
 * number_of cuts the numeral at its large units and has kanji_section_to_number read each part
 * below ten thousand. For running text, replace_kanji_numbers hands the shared run replacer a test
 * for numeral characters and a converter, written, whose empty result marks a run without a value.
 */
#include "textnorm/itn/ja/Cardinal.h"

#include <algorithm>

#include "textnorm/itn/cjk/NumeralRuns.h"
#include "textnorm/text/Numbers.h"

namespace lexwright::itn::ja::cardinal {

namespace {

using Chars = std::u32string_view;

std::optional<std::uint64_t> number_of(Chars chars) {
    if (chars.empty() || !std::all_of(chars.begin(), chars.end(), is_kanji_numeral)) return std::nullopt;
    std::uint64_t total = 0;
    std::size_t p = 0;
    // Units are sought from largest to smallest, each after the last one found. A unit out of
    // order ends up inside a section and fails there: in 一万二億 the part before 億 is 一万二, which
    // holds 万.
    for (const auto& [unit, value] : {std::pair{U'兆', std::uint64_t(1000000000000)}, std::pair{U'億', std::uint64_t(100000000)},
                                      std::pair{U'万', std::uint64_t(10000)}}) {
        const std::size_t at = chars.find(unit, p);
        if (at == Chars::npos) continue;
        // A unit with nothing before it counts once, so 万 alone is 10000.
        std::uint64_t count = 1;
        if (at > p) {
            const auto s = kanji_section_to_number(chars.substr(p, at - p));
            if (!s) return std::nullopt;
            count = *s;
        }
        // A section is at most 9999, so the total stays below 10^16 and cannot overflow here or in
        // the later cast to int64_t.
        total += count * value;
        p = at + 1;
    }
    if (p < chars.size()) {
        const auto s = kanji_section_to_number(chars.substr(p));
        if (!s) return std::nullopt;
        total += *s;
    }
    return total;
}

std::optional<std::string> written(Chars run) {
    const auto v = number_of(run);
    if (!v) return std::nullopt;
    return format_with_commas(static_cast<std::int64_t>(*v));
}

}  // namespace

bool is_kanji_numeral(char32_t c) { return cjk::find_numeral(NUMERALS, c) != nullptr; }

std::optional<int> kanji_digit_value(char32_t c) { return cjk::digit_value(NUMERALS, c); }

// Each place takes at most one digit before it: 二千三百 is 2 × 1000 + 3 × 100, and a bare 百 is 100.
// Two characters before a place, or left at the end, give nothing, so the digit string 二三 has no
// value. An empty section gives 0; number_of avoids passing one.
std::optional<std::uint64_t> kanji_section_to_number(std::u32string_view s) {
    std::uint64_t sum = 0;
    std::size_t p = 0;
    for (const auto& [place, value] : {std::pair{U'千', 1000}, std::pair{U'百', 100}, std::pair{U'十', 10}}) {
        const std::size_t at = s.find(place, p);
        if (at == Chars::npos) continue;
        if (at == p) {
            sum += value;
        } else if (at == p + 1) {
            const auto d = kanji_digit_value(s[p]);
            if (!d) return std::nullopt;
            sum += static_cast<std::uint64_t>(*d * value);
        } else {
            return std::nullopt;
        }
        p = at + 1;
    }
    if (p == s.size()) return sum;
    if (p + 1 == s.size()) {
        const auto d = kanji_digit_value(s[p]);
        if (!d) return std::nullopt;
        return sum + static_cast<std::uint64_t>(*d);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> kanji_to_number(std::string_view text) { return number_of(cjk::decode(text).chars); }

// The qualified name matters: unqualified, the call would find this function itself and recurse
// without end.
std::string format_with_commas(std::int64_t n) { return lexwright::format_with_commas(n); }

std::string replace_kanji_numbers(std::string_view text) {
    return cjk::replace_numeral_runs(text, ORDINARY_WORDS, is_kanji_numeral, written);
}

// Returns 0 when every character is a numeral, and also for empty input, where the size is 0 too.
std::size_t trailing_numeral_run(std::u32string_view chars) {
    std::size_t start = chars.size();
    while (start > 0 && is_kanji_numeral(chars[start - 1])) --start;
    return start;
}

std::size_t leading_numeral_run(std::u32string_view chars) {
    std::size_t end = 0;
    while (end < chars.size() && is_kanji_numeral(chars[end])) ++end;
    return end;
}

}  // namespace lexwright::itn::ja::cardinal
