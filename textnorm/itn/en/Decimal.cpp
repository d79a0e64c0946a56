#include "textnorm/itn/en/Decimal.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::decimal {

static_assert(filled(SCALES));

namespace {

bool is_units_word(std::string_view word) {
    const auto d = cardinal::digit_of_word(word);
    return d && *d != '0';
}

// The digits after "point": a digit word gives its digit, a tens word directly followed by a units
// word one two-digit group ("twenty five" gives "25"), any other word the digits of its value.
std::optional<std::string> fraction_digits(std::string_view text) {
    const auto words = split_whitespace(text);
    std::string digits;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (const auto d = cardinal::digit_of_word(words[i])) {
            digits += *d;
            continue;
        }
        const auto tens = lookup(cardinal::TENS, words[i]);
        if (tens && i + 1 < words.size() && is_units_word(words[i + 1])) {
            digits += std::to_string(*tens + (*cardinal::digit_of_word(words[i + 1]) - '0'));
            ++i;
            continue;
        }
        const auto value = words_to_digits(words[i]);
        if (!value) return std::nullopt;
        digits += *value;
    }
    if (digits.empty()) return std::nullopt;
    return digits;
}

// True when a word of `text` is SCALES[0] to SCALES[last] (the largest ones).
bool holds_scale_from(std::string_view text, std::size_t last) {
    for (std::size_t pos = 0;;) {
        const std::string_view w = next_word(text, pos);
        if (w.empty()) return false;
        for (std::size_t k = 0; k <= last; ++k)
            if (w == SCALES[k]) return true;
    }
}

}  // namespace

std::optional<std::string> parse_decimal_words(std::string_view text) {
    bool negative = false;
    if (text.size() >= 6 && text.starts_with("minus ")) {
        text.remove_prefix(6);
        negative = true;
    } else if (text.size() >= 9 && text.starts_with("negative ")) {
        text.remove_prefix(9);
        negative = true;
    }
    std::string whole;
    std::string_view fraction;
    if (text.size() >= 6 && text.starts_with("point ")) {
        fraction = text.substr(6);
    } else if (const std::size_t at = text.find(" point "); at != std::string_view::npos) {
        const std::string_view left = text.substr(0, at);
        if (!left.empty()) {
            const auto digits = words_to_digits(left);
            if (!digits) return std::nullopt;
            whole = *digits;
        }
        fraction = text.substr(at + 7);
    } else {
        return std::nullopt;
    }
    const auto digits = fraction_digits(fraction);
    if (!digits) return std::nullopt;
    return (negative ? "-" : "") + whole + "." + *digits;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view trimmed = trim_whitespace(text);
    const LowerCased lowered(trimmed);
    const std::string_view l = lowered.text();
    for (std::size_t k = 0; k < SCALES.size(); ++k) {
        const std::string_view scale = SCALES[k];
        if (!l.ends_with(scale)) continue;
        const std::string_view number = trim_whitespace(l.substr(0, l.size() - scale.size()));
        // The count of a scale holds no scale as large: "two thousand and two thousand" is two numbers.
        if (holds_scale_from(number, k)) break;
        // The scale word as written: its place in the lower-cased text mapped back to the token.
        const auto range = lowered.source_range(l.size() - scale.size(), l.size());
        if (!range) break;
        const std::string_view written = trimmed.substr(range->first, range->second - range->first);
        std::optional<std::string> digits;
        if (number.find(" point ") != std::string_view::npos || number.starts_with("point "))
            digits = parse_decimal_words(number);
        else
            digits = words_to_digits(number);
        if (digits) return *digits + " " + std::string(written);
        break;
    }
    return parse_decimal_words(l);
}

}  // namespace lexwright::itn::en::decimal
