/*
 * Reads Chinese numerals and writes them as grouped cardinals, plain ordinals or plain amounts of
 * money. The text is decoded to characters, checked by is_readable, relieved of an abbreviated
 * last digit, and split at 亿 and 万 into sections below 10,000 for zh_section_to_number. One
 * section that cannot be read makes the whole answer nullopt, so no partial number gets out.
 * number_as_written works out the full value, while cardinal_reading may keep a final 万 or 亿 as a
 * unit.
 */
#include "textnorm/itn/zh/Cardinal.h"

#include <algorithm>

#include "textnorm/itn/cjk/NumeralRuns.h"
#include "textnorm/text/Numbers.h"

namespace lexwright::itn::zh::cardinal {

namespace {

using Chars = std::u32string_view;
constexpr std::size_t npos = Chars::npos;
constexpr char32_t kZero = U'零';  // also the filler of an empty place: 一百零五

const Numeral* find_numeral(char32_t c) { return cjk::find_numeral(NUMERALS, c); }

// Gives 0 for a character that is no place, which callers use as the test.
std::int64_t place_value(char32_t c) {
    const Numeral* n = find_numeral(c);
    return n && n->kind == NumeralKind::place ? n->value : 0;
}

bool is_wan(char32_t c) { return c == U'万' || c == U'萬'; }
bool is_yi(char32_t c) { return c == U'亿' || c == U'億'; }
bool is_large_unit(char32_t c) { return is_wan(c) || is_yi(c); }

std::size_t find_first(Chars chars, bool (*pred)(char32_t), std::size_t from = 0, std::size_t to = npos) {
    // Clamping lets the default npos mean the end of the string.
    to = std::min(to, chars.size());
    for (std::size_t i = from; i < to; ++i)
        if (pred(chars[i])) return i;
    return npos;
}

// Moves past one filler 零 at `p`.
std::size_t skip_zero(Chars chars, std::size_t p) { return p < chars.size() && chars[p] == kZero ? p + 1 : p; }

// A large unit that ends the text, or is followed only by a final filler 零.
bool ends_text(Chars chars, std::size_t at) {
    return at + 1 == chars.size() || (at + 2 == chars.size() && chars[at + 1] == kZero);
}

// Empty, holding a character that is no numeral, or made only of large units: no number.
bool is_readable(Chars chars, bool allow_only_large_units) {
    if (chars.empty() || !std::all_of(chars.begin(), chars.end(), is_zh_numeral)) return false;
    return allow_only_large_units || !std::all_of(chars.begin(), chars.end(), is_large_unit);
}

// The spoken abbreviation of the lower place: a string ending in 百, 千, 万 or 亿 and one digit
// (not 零) reads that digit one place lower: 一千五 is 一千五百.
struct Abbreviation {
    // A view of the caller's characters without the last digit; the unit stays, so 一千五 leaves 一千
    // here and 500 in added.
    Chars prefix;
    std::int64_t added;
};

std::optional<Abbreviation> abbreviation(Chars chars) {
    if (chars.size() < 2) return std::nullopt;
    const auto d = zh_digit_value(chars.back());
    const char32_t unit = chars[chars.size() - 2];
    std::int64_t lower = 0;
    // 十 is left out because 十五 is simply 15. For a large unit the digit also drops one place: 一万五
    // adds 5 times 1,000, which makes 15,000.
    if (const std::int64_t place = place_value(unit); place >= 100)
        lower = place / 10;
    else if (const Numeral* n = find_numeral(unit); n && n->kind == NumeralKind::large_unit)
        lower = n->value / 10;
    // 一千零五 is no abbreviation: the character before the digit is 零, which has no lower place.
    if (!d || *d == 0 || lower == 0) return std::nullopt;
    return Abbreviation{chars.substr(0, chars.size() - 1), *d * lower};
}

// The value of a numeral string as it stands (the checks of zh_to_number done by the caller).
std::optional<std::int64_t> number_as_written(Chars chars) {
    std::int64_t total = 0;
    std::size_t p = 0;
    // The count before 亿 may hold a 万 of its own: 一万二千亿 gives 1 × 10,000 + 2,000 = 12,000, then
    // times 100,000,000. Two full sections make at most 99,999,999, so the product fits in 64
    // bits.
    if (const std::size_t i = find_first(chars, is_yi); i != npos) {
        std::int64_t high;
        if (i == 0) {
            high = 1;
        } else if (const std::size_t j = find_first(chars, is_wan, 0, i); j != npos) {
            if (j == 0) {
                high = 10000;
            } else {
                const auto s = zh_section_to_number(chars.substr(0, j));
                if (!s) return std::nullopt;
                high = *s * 10000;
            }
            std::size_t q = j + 1;
            if (q < i && chars[q] == kZero) ++q;
            if (q < i) {
                const auto s = zh_section_to_number(chars.substr(q, i - q));
                if (!s) return std::nullopt;
                high += *s;
            }
        } else {
            const auto s = zh_section_to_number(chars.substr(0, i));
            if (!s) return std::nullopt;
            high = *s;
        }
        total = high * 100000000;
        p = skip_zero(chars, i + 1);
    }
    if (const std::size_t k = find_first(chars, is_wan, p); k != npos) {
        // A 万 with no count before it stands for one 万.
        if (k == p) {
            total += 10000;
        } else {
            const auto s = zh_section_to_number(chars.substr(p, k - p));
            if (!s) return std::nullopt;
            total += *s * 10000;
        }
        p = skip_zero(chars, k + 1);
    }
    // Nothing left after the last large unit adds nothing. A second 亿 would end up in a section
    // here, and 一亿二亿 is refused because 二亿 is no section.
    if (p < chars.size()) {
        const auto s = zh_section_to_number(chars.substr(p));
        if (!s) return std::nullopt;
        total += *s;
    }
    return total;
}

// The check runs on the full string, before the abbreviation is split off, so 万五 is accepted and
// its bare prefix 万 counts as 10,000.
std::optional<std::int64_t> number_of(Chars chars) {
    if (!is_readable(chars, false)) return std::nullopt;
    if (const auto abbr = abbreviation(chars)) {
        const auto v = number_as_written(abbr->prefix);
        if (!v) return std::nullopt;
        return *v + abbr->added;
    }
    return number_as_written(chars);
}

// The cardinal reading: a value, or a short form of a count and the large unit that ends the text.
struct CardinalReading {
    std::int64_t value;
    // 0 when value is the whole number; otherwise value counts this unit, kept in the script it
    // was written in.
    char32_t unit = 0;
};

std::optional<CardinalReading> cardinal_reading(Chars chars) {
    const auto section = [&](std::size_t from, std::size_t to) { return zh_section_to_number(chars.substr(from, to - from)); };
    if (const std::size_t p = find_first(chars, is_yi); p != npos) {
        const auto n = p == 0 ? std::optional<std::int64_t>(1) : section(0, p);
        if (!n) return std::nullopt;
        // 三亿 is kept as 3 and 亿, not multiplied out.
        if (ends_text(chars, p)) return CardinalReading{*n, chars[p]};
        const std::int64_t high = *n * 100000000;
        const std::size_t r = skip_zero(chars, p + 1);
        const std::size_t k = find_first(chars, is_wan, r);
        if (k == npos) {
            const auto rest = section(r, chars.size());
            if (!rest) return std::nullopt;
            return CardinalReading{high + *rest};
        }
        std::int64_t m = 10000;
        if (k > r) {
            const auto s = section(r, k);
            if (!s) return std::nullopt;
            m = *s * 10000;
        }
        // With both 亿 and 万 present there is no short form: 三亿五千万 is returned as 350,000,000 with
        // no unit.
        if (ends_text(chars, k)) return CardinalReading{high + m};
        const auto tail = section(skip_zero(chars, k + 1), chars.size());
        if (!tail) return std::nullopt;
        return CardinalReading{high + m + *tail};
    }
    if (const std::size_t q = find_first(chars, is_wan); q != npos) {
        const auto n = q == 0 ? std::optional<std::int64_t>(1) : section(0, q);
        if (!n) return std::nullopt;
        if (ends_text(chars, q)) return CardinalReading{*n, chars[q]};
        const auto tail = section(skip_zero(chars, q + 1), chars.size());
        if (!tail) return std::nullopt;
        return CardinalReading{*n * 10000 + *tail};
    }
    const auto all = section(0, chars.size());
    if (!all) return std::nullopt;
    return CardinalReading{*all};
}

std::string_view unit_text(char32_t unit) {
    switch (unit) {
        case U'万': return "万";
        case U'萬': return "萬";
        case U'亿': return "亿";
        // Callers pass only characters matched by is_wan or is_yi, so 億 is what remains.
        default: return "億";
    }
}

std::int64_t unit_value(char32_t unit) { return is_yi(unit) ? 100000000 : 10000; }

std::optional<std::string> cardinal_of(Chars chars) {
    if (!is_readable(chars, false)) return std::nullopt;
    if (const auto abbr = abbreviation(chars)) {
        const auto reading = cardinal_reading(abbr->prefix);
        if (!reading) return std::nullopt;
        // The prefix of an abbreviation can read as a short form: 三万五 leaves 3 and 万, which must
        // become 30,000 before 5,000 is added.
        const std::int64_t written = reading->unit ? reading->value * unit_value(reading->unit) : reading->value;
        return format_with_commas(written + abbr->added);
    }
    const auto reading = cardinal_reading(chars);
    if (!reading) return std::nullopt;
    if (!reading->unit) return format_with_commas(reading->value);
    // The count itself is grouped from 1,000 up: 三千万 gives 3,000万.
    std::string out = reading->value <= 999 ? std::to_string(reading->value) : format_with_commas(reading->value);
    out += unit_text(reading->unit);
    return out;
}

std::optional<std::string> ordinal_of(Chars chars) {
    // Unlike the other readings, a lone 万 is allowed and gives 1万.
    if (!is_readable(chars, true)) return std::nullopt;
    if (abbreviation(chars)) {
        const auto v = number_of(chars);
        if (!v) return std::nullopt;
        return std::to_string(*v);
    }
    // 亿 must be tried before 万. In 一亿二千万 a split at 万 would hand 一亿二千 to the section reader, which
    // refuses it.
    for (auto is_unit : {is_yi, is_wan}) {
        const std::size_t p = find_first(chars, is_unit);
        if (p == npos) continue;
        const auto n = p == 0 ? std::optional<std::int64_t>(1) : zh_section_to_number(chars.substr(0, p));
        if (!n) return std::nullopt;
        // The short form is for a text with nothing after the unit; anything longer is written out
        // in full, without commas.
        if (ends_text(chars, p)) return std::to_string(*n) + std::string(unit_text(chars[p]));
        const auto v = number_of(chars);
        if (!v) return std::nullopt;
        return std::to_string(*v);
    }
    const auto v = zh_section_to_number(chars);
    if (!v) return std::nullopt;
    return std::to_string(*v);
}

}  // namespace

bool is_zh_numeral(char32_t c) { return find_numeral(c) != nullptr; }

std::optional<int> zh_digit_value(char32_t c) { return cjk::digit_value(NUMERALS, c); }

// Reads 千, 百 and 十 in falling order, each with at most one digit before it, then a last single
// digit. In 三百零五, 三百 gives 300, the filler is skipped and 五 makes 305.
std::optional<std::int64_t> zh_section_to_number(std::u32string_view s) {
    const std::size_t length = s.size();
    if (length == 0) return std::nullopt;
    if (length == 1 && s[0] == kZero) return 0;
    // One leading 零 is a filler left by a higher part, so 零五 is 5.
    std::size_t p = length >= 2 && s[0] == kZero ? 1 : 0;
    std::int64_t sum = 0;
    for (const std::int64_t place : {1000, 100, 10}) {
        if (place != 1000 && p >= length) break;
        std::size_t at = p;
        while (at < length && place_value(s[at]) != place) ++at;
        if (at == length) continue;
        // A place with no digit before it counts once: 十五 is 10 + 5.
        if (at == p) {
            sum += place;
        } else if (at == p + 1) {
            const auto d = zh_digit_value(s[p]);
            if (!d) return std::nullopt;
            sum += *d * place;
        } else {
            // More than one character before a place means places out of order or digits in a row,
            // as in 二十三百.
            return std::nullopt;
        }
        p = at + 1;
        // No filler is skipped after 十, since no empty place lies between it and the last digit;
        // 十零五 has no value.
        if (place != 10) p = skip_zero(s, p);
    }
    if (p == length) return sum;
    if (p + 1 == length) {
        const auto d = zh_digit_value(s[p]);
        if (!d) return std::nullopt;
        return sum + *d;
    }
    return std::nullopt;
}

// The decoded characters last until the end of this statement, and number_of returns a plain
// value, so no view outlives them.
std::optional<std::int64_t> zh_to_number(std::string_view text) { return number_of(cjk::decode(text).chars); }

std::string format_with_commas(std::int64_t n) { return lexwright::format_with_commas(n); }

std::optional<std::string> format_zh_cardinal(std::string_view text) { return cardinal_of(cjk::decode(text).chars); }

std::optional<std::string> format_zh_ordinal(std::string_view text) { return ordinal_of(cjk::decode(text).chars); }

// Money is written in full, with neither unit nor commas: 三万 gives 30000, where the cardinal form
// gives 3万.
std::optional<std::string> format_zh_money(std::string_view text) {
    const auto v = zh_to_number(text);
    if (!v) return std::nullopt;
    return std::to_string(*v);
}

std::string replace_zh_numbers(std::string_view text) {
    // Runs inside a text go through cardinal_of, so commas and short forms match
    // format_zh_cardinal.
    return cjk::replace_numeral_runs(text, ORDINARY_WORDS, is_zh_numeral, cardinal_of);
}

}  // namespace lexwright::itn::zh::cardinal
