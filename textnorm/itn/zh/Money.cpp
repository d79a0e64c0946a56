/*
 * Turns spoken amounts before currency words into a symbol and digits. process runs one_currency
 * once for each table row, each time on the output of the row before. one_currency finds the word
 * and the run of numerals and points that ends at it, and amount works out the digits for that
 * run.
 */
#include "textnorm/itn/zh/Money.h"

#include <optional>

#include "textnorm/itn/cjk/CharText.h"
#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::zh::money {

static_assert(filled(ZH_CURRENCIES));

namespace {

using Chars = std::u32string_view;

bool is_point(char32_t c) { return c == U'点' || c == U'點'; }
bool is_wan(char32_t c) { return c == U'万' || c == U'萬'; }
// Points belong to the run wherever they stand; amount decides later whether they make a readable
// number.
bool is_amount_char(char32_t c) { return cardinal::is_zh_numeral(c) || is_point(c); }

std::optional<std::int64_t> value_of(const cjk::CharText& t, std::size_t begin, std::size_t end) {
    return cardinal::zh_to_number(t.bytes(begin, end));
}

// One digit per character; nothing when a character has no digit value, a second point among
// them: 一点二点三 and 三点五十 are no amounts.
std::optional<std::string> fraction_digits(Chars chars) {
    std::string out;
    for (char32_t c : chars) {
        const auto d = cardinal::zh_digit_value(c);
        if (!d) return std::nullopt;
        out += static_cast<char>('0' + *d);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The amount written for the run [begin, end), or nothing.
std::optional<std::string> amount(const cjk::CharText& t, std::size_t begin, std::size_t end) {
    const Chars run = t.chars().substr(begin, end - begin);
    std::size_t point = run.find(U'点');
    if (point == Chars::npos) point = run.find(U'點');
    if (point != Chars::npos) {
        // A point needs a whole number before it and at least one digit after it.
        if (point == 0) return std::nullopt;
        const auto whole = value_of(t, begin, begin + point);
        Chars fraction = run.substr(point + 1);
        if (!whole || fraction.empty()) return std::nullopt;
        // A final 万 keeps its short form: 三点五万.
        std::string unit;
        // The size test leaves a 万 right after the point in the fraction, where it fails as a
        // digit. In 三点五万 the unit is split off, 五 gives "5", and the result is 3.5万.
        if (fraction.size() >= 2 && is_wan(fraction.back())) {
            unit = t.bytes(end - 1, end);
            fraction.remove_suffix(1);
        }
        const auto digits = fraction_digits(fraction);
        if (!digits) return std::nullopt;
        // The whole part is not grouped: 一千二百点五 gives 1200.5.
        return std::to_string(*whole) + "." + *digits + unit;
    }
    const std::size_t wan = run.find_first_of(U"万萬");
    // A 亿 before the first 万 (三亿五千万): the full value, as for a run without a final 万.
    const bool yi_before = wan != Chars::npos && run.substr(0, wan).find_first_of(U"亿億") != Chars::npos;
    if (wan != Chars::npos && !yi_before) {
        // A 万 with nothing before it counts as one, so 万元 is written ¥1万.
        const auto count = wan == 0 ? std::optional<std::int64_t>(1) : value_of(t, begin, begin + wan);
        if (!count) return std::nullopt;
        // Only a run that ends at its first 万, or has a single 零 after it, keeps the unit: 五万
        // gives 5万, while 五万三千 goes on to the full value, 53000.
        const bool short_form = wan + 1 == run.size() || (wan + 2 == run.size() && run.back() == U'零');
        if (short_form) return std::to_string(*count) + std::string(t.bytes(begin + wan, begin + wan + 1));
    }
    const auto v = value_of(t, begin, end);
    if (!v) return std::nullopt;
    return std::to_string(*v);
}

std::string one_currency(std::string_view text, std::u32string_view word, std::string_view symbol) {
    const cjk::CharText t(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t stop = 0;
    // The step also runs after continue, so each path through the body must first have dealt with
    // the text up to the end of the word. Positions and word.size() count characters, not bytes.
    for (std::size_t at; (at = t.find(word, stop)) != std::u32string_view::npos; stop = at + word.size()) {
        // 公元 and 纪元 are eras.
        const bool era = word == U"元" && at > stop && (t.at(at - 1) == U'公' || t.at(at - 1) == U'纪');
        // Stopping at stop keeps the run out of text that is already written.
        const std::size_t run = era ? at : t.run_before(at, stop, is_amount_char);
        if (run == at) {
            t.copy(out, stop, at + word.size());
            continue;
        }
        t.copy(out, stop, run);
        out += symbol;
        if (const auto written = amount(t, run, at))
            out += *written;
        else
            t.copy(out, run, at);
    }
    t.copy(out, stop, t.size());
    return out;
}

}  // namespace

std::string process(std::string_view text) {
    std::string out(text);
    for (const auto& [word, symbol] : ZH_CURRENCIES) out = one_currency(out, cjk::decode(word).chars, symbol);
    return out;
}

}  // namespace lexwright::itn::zh::money
