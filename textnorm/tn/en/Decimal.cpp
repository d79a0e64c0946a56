/*
 * Reads decimals and scaled numbers by cutting a scale word or letter off the end, reading the
 * number before it, and adding the scale back as written. The whole part is read as a number, the
 * fraction digit by digit.
 */
#include "textnorm/tn/en/Decimal.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::decimal {

namespace {

struct Split {
    std::string_view number;
    std::string_view suffix;
};

// A scale is cut off only if something stands before it, so the number is never empty for a token
// that is not: "million" alone stays whole.
Split split_suffix(std::string_view token) {
    for (std::string_view word : SCALE_WORDS) {
        if (!token.ends_with(word)) continue;
        const std::string_view before = trim_end_whitespace(token.substr(0, token.size() - word.size()));
        if (!before.empty()) return {before, word};
    }
    // A letter needs a blank before it: "2.5 K" is split, "2.5K" is not and later fails on its
    // fraction "5K".
    if (token.size() >= 2 && SCALE_LETTERS.find(token.back()) != std::string_view::npos &&
        token[token.size() - 2] == ' ') {
        const std::string_view before = trim_end_whitespace(token.substr(0, token.size() - 1));
        if (!before.empty()) return {before, token.substr(token.size() - 1)};
    }
    return {token, {}};
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    const auto [number, suffix] = split_suffix(token);
    std::string words;
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos) {
        // A plain integer is not a decimal.
        if (suffix.empty()) return std::nullopt;
        const bool negative = number[0] == '-';
        const auto value = parse_i64_digits(negative ? number.substr(1) : number);
        if (!value) return std::nullopt;
        words = (negative ? "minus " : "") + number_to_words(*value);
    } else {
        std::string_view integer = number.substr(0, point);
        const std::string_view fraction = number.substr(point + 1);
        if (!is_ascii_digits(fraction)) return std::nullopt;
        const bool negative = !integer.empty() && integer[0] == '-';
        // The sign is kept apart from the value, or "-0.25" would lose its "minus" with a whole
        // part of 0.
        if (negative) integer.remove_prefix(1);
        if (integer.empty()) {
            words = std::string(negative ? "minus " : "") + "point " + spell_digits(fraction);
        } else {
            const auto value = parse_i64_digits(integer);
            if (!value) return std::nullopt;
            words = (negative ? "minus " : "") + number_to_words(*value) + " point " + spell_digits(fraction);
        }
    }
    if (!suffix.empty()) {
        words += ' ';
        words += suffix;
    }
    return words;
}

}  // namespace lexwright::tn::en::decimal
