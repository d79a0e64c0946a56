/*
 * Finds spoken decimals and writes them in digits by giving the shared CJK reader the Mandarin
 * tests for numerals, points, digits and places. Both entry points use the same decimal_at:
 * process applies it throughout running text, parse_zh_decimal_at only at the start.
 */
#include "textnorm/itn/zh/Decimal.h"

#include "textnorm/itn/cjk/Passes.h"
#include "textnorm/itn/zh/Cardinal.h"

namespace lexwright::itn::zh::decimal {

namespace {

bool is_point(char32_t c) { return c == U'点' || c == U'點'; }

// A character of a written decimal.
bool in_decimal(char32_t c) {
    return cardinal::is_zh_numeral(c) || is_point(c) || cardinal::zh_digit_value(c).has_value();
}

std::optional<std::pair<std::string, std::size_t>> decimal_at(const cjk::CharText& t, std::size_t b) {
    return cjk::decimal_at(
        t, b, cardinal::is_zh_numeral, is_point,
        [](std::string_view run) -> std::optional<std::string> {
            // A closing digit after a place counts as the next lower place here, so an integer
            // part 一千五 is written 1,500, not 1,005.
            const auto v = cardinal::zh_to_number(run);
            if (!v) return std::nullopt;
            return cardinal::format_with_commas(*v);
        },
        cardinal::zh_digit_value, [](char32_t c) { return cjk::is_place(cardinal::NUMERALS, c); });
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> parse_zh_decimal_at(std::string_view text) {
    return cjk::read_from_start(text, decimal_at, in_decimal);
}

std::string process(std::string_view text) {
    const auto sign_length = [](const cjk::CharText& t, std::size_t i) -> std::size_t {
        return t.at(i) == U'负' || t.at(i) == U'負' ? 1 : 0;
    };
    return cjk::rewrite_decimals(text, sign_length, decimal_at);
}

}  // namespace lexwright::itn::zh::decimal
