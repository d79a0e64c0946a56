#include "textnorm/tn/zh/Measure.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::measure {

static_assert(filled(UNITS));

namespace {

struct Number {
    bool negative = false;
    std::string_view body;
};

// A leading "-" and the blanks after it set aside.
Number signed_number(std::string_view text) {
    if (text.starts_with('-')) return {true, trim_whitespace(text.substr(1))};
    return {false, text};
}

std::string with_sign(bool negative, std::string words) { return negative ? "fu " + words : words; }

// "50%", "-1.5%", "5 %": plain digits, or digits on both sides of one point.
std::optional<std::string> percent(std::string_view token) {
    if (!token.ends_with('%')) return std::nullopt;
    const Number n = signed_number(trim_whitespace(token.substr(0, token.size() - 1)));
    if (n.body.empty()) return std::nullopt;
    std::string words;
    if (n.body.find('.') != std::string_view::npos) {
        const auto read = read_point_decimal_number(n.body);
        if (!read || n.body.starts_with('.') || n.body.starts_with('-')) return std::nullopt;
        words = number_to_words(read->integer) + " dian " + spell_digits(read->fraction);
    } else {
        const auto value = parse_i64_digits(n.body);
        if (!value) return std::nullopt;
        words = number_to_words(*value);
    }
    return with_sign(n.negative, "bai fen zhi " + words);
}

// The number before a unit: digits grouped by single blanks before groups of three ("1 000"), and
// an optional point with digits after it, where commas are passed over.
std::optional<std::string> quantity(std::string_view text, const UnitInfo& unit) {
    const Number n = signed_number(text);
    const std::size_t point = n.body.find('.');
    const std::string_view integer = n.body.substr(0, point);
    std::string words;
    if (!integer.empty()) {
        // A comma groups nothing here ("1,000 km" is no quantity), and two numbers side by side
        // ("3 4 km") are none either.
        if (integer.find(',') != std::string_view::npos || integer.find('.') != std::string_view::npos) return std::nullopt;
        const auto digits = grouped_digits(integer);
        if (!digits) return std::nullopt;
        const auto value = parse_i64_digits(*digits);
        if (!value) return std::nullopt;
        words = number_to_words(*value);
    }
    if (point != std::string_view::npos) {
        const std::string_view fraction = n.body.substr(point + 1);
        if (!std::all_of(fraction.begin(), fraction.end(), [](char c) { return is_ascii_digit(c) || c == ','; }))
            return std::nullopt;
        const std::string spelled = spell_digits(fraction);
        if (spelled.empty()) return std::nullopt;
        words = (integer.empty() ? std::string("ling") : words) + " dian " + spelled;
    } else if (integer.empty()) {
        return std::nullopt;
    }
    return with_sign(n.negative, words + " " + std::string(unit.spoken));
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (auto spoken = percent(token)) return spoken;
    return read_measure(token, UNITS, quantity);
}

}  // namespace lexwright::tn::zh::measure
