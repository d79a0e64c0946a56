#pragma once
// The reader of written numbers with digit groups that the cardinal, decimal, money and measure
// rules share. A separator stands alone between two digits, and a blank or no-break space is
// followed by exactly three digits: "12 345" and "1 000 000" are one number each, while "3 4 5"
// and "1, 5" are several numbers side by side and read as none.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

// The digits of a whole number whose groups are split by blanks, no-break spaces, "," or ".",
// all of them plain grouping marks ("1,00,000", "12.345", "1 000"); `body` carries no sign and
// must start and end with a digit. Nothing for any other text.
std::optional<std::string> grouped_digits(std::string_view body);

// The cardinal rules' reading of a token: an optional leading "-" (blanks after it are allowed),
// then a body for grouped_digits.
struct GroupedInteger {
    bool negative = false;
    std::string digits;
};
std::optional<GroupedInteger> read_grouped_integer(std::string_view text);

// The cardinal rule of a language: a grouped integer that fits a signed 64-bit value, in `words`,
// with `minus` and a blank before it when it was written with a "-" ("-0" too).
template <class Words>
std::optional<std::string> read_cardinal(std::string_view text, std::string_view minus, Words words) {
    const auto number = read_grouped_integer(text);
    if (!number) return std::nullopt;
    const auto value = parse_i64_digits(number->digits);
    if (!value) return std::nullopt;
    std::string out = number->negative ? std::string(minus) + " " : std::string();
    return out + words(*value);
}

// Two or more ASCII digits, the first a "0", and nothing else: a code or number to dial ("01067",
// "0612345678"), whose zeros are said, not a quantity.
inline bool is_zero_led_digit_run(std::string_view token) {
    return token.size() >= 2 && token[0] == '0' && std::all_of(token.begin(), token.end(), is_ascii_digit);
}

// Digits alone, or one to three digits and groups of three after single ".", "," or blanks, with an
// optional leading "-": a count, never a decimal ("2,50" and "6,4" are none).
inline bool is_count_digits(std::string_view token) {
    if (!token.empty() && token[0] == '-') token.remove_prefix(1);
    if (token.empty() || !is_ascii_digit(token[0])) return false;
    std::size_t group = 0, groups = 1;
    for (char c : token) {
        if (is_ascii_digit(c)) {
            ++group;
        } else if (c == '.' || c == ',' || c == ' ') {
            if (group == 0 || (groups == 1 ? group > 3 : group != 3)) return false;
            group = 0;
            ++groups;
        } else {
            return false;
        }
    }
    return groups == 1 || group == 3;
}

struct NumberFormat {
    // "." in German, French and Spanish, "," in Japanese; the other of the two is the decimal mark.
    char thousands_mark = '.';
    // Whether blanks and no-break spaces may group the integer part too.
    bool blank_groups = true;
};

struct WrittenNumber {
    bool negative = false;
    // The digits of the integer part without its marks; empty for ",5".
    std::string integer;
    // Whether blanks or no-break spaces grouped the integer part.
    bool blank_grouped = false;
    // The decimal mark that was read ("," or "."), or 0 for a whole number.
    char decimal_mark = 0;
    // The digits after the decimal mark; empty when the mark ends the text ("5,").
    std::string fraction;
};

// An optional leading "-" (blanks after it allowed with `blank_groups`), then an integer part and an optional decimal
// mark with digits after it. The thousands mark groups only when every group after the first has
// exactly three digits and the first has one to three, not starting with "0" ("1.000" is a
// thousand, "1.000,5" a thousand and a half). A text with no decimal mark and one thousands mark
// that groups nothing reads that mark as the decimal mark ("3.5" in German or French).
std::optional<WrittenNumber> read_number(std::string_view text, NumberFormat format);

// The value of a number's integer part, 0 when it has none (",5"); nothing when it does not fit.
inline std::optional<std::int64_t> integer_value(const WrittenNumber& number) {
    return number.integer.empty() ? std::optional<std::int64_t>(0) : parse_i64_digits(number.integer);
}

// A decimal number with digits after its mark, and an optional scale word at its end ("2,5
// millions", "1,5millionen"), the words tried in their order.
struct ScaledDecimal {
    bool negative = false;
    std::int64_t integer = 0;
    char decimal_mark = 0;
    std::string fraction;
    std::string_view scale;
};

// The text before the first of `scale_words` that ends it with something before it, and that
// word; the whole text and no word when none does.
template <class Words>
std::pair<std::string_view, std::string_view> split_scale_word(std::string_view token, const Words& scale_words) {
    for (std::string_view word : scale_words) {
        if (!token.ends_with(word)) continue;
        const std::string_view before = trim_end_whitespace(token.substr(0, token.size() - word.size()));
        if (!before.empty()) return {before, word};
    }
    return {token, {}};
}

template <class Words>
std::optional<ScaledDecimal> read_scaled_decimal(std::string_view text, const Words& scale_words, NumberFormat format) {
    const auto [number, scale] = split_scale_word(trim_whitespace(text), scale_words);
    auto read = read_number(number, format);
    if (!read || !read->decimal_mark || read->fraction.empty()) return std::nullopt;
    const auto integer = integer_value(*read);
    if (!integer) return std::nullopt;
    return ScaledDecimal{read->negative, *integer, read->decimal_mark, std::move(read->fraction), scale};
}

// A decimal written with a point and no grouping at all ("12.5", ".5", "-.5"), and an optional scale
// word at its end; a comma makes it no such number.
std::optional<ScaledDecimal> read_point_decimal_number(std::string_view number);

template <class Words>
std::optional<ScaledDecimal> read_point_decimal(std::string_view text, const Words& scale_words) {
    const auto [number, scale] = split_scale_word(trim_whitespace(text), scale_words);
    auto read = read_point_decimal_number(number);
    if (read) read->scale = scale;
    return read;
}

}  // namespace lexwright::tn
