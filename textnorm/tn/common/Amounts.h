#pragma once
// The shape of an amount of money that the money rules read alike around their currency signs: a
// number with an optional scale word after it, and the minor units after its decimal mark.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/NumberReader.h"

namespace lexwright::tn {

// Digits, blanks, "," and "." only.
inline bool amount_characters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c) || c == ' ' || c == ',' || c == '.'; });
}

// The amount after or before a currency sign. When it ends in one of `scale_words` (tried in their
// order) after a non-empty number of amount characters, `scaled(number, scale)` reads it; otherwise
// a text of amount characters only goes to `plain(text)`. Any other text is no amount.
template <class Words, class Scaled, class Plain>
std::optional<std::string> read_amount_with_scale(std::string_view text, const Words& scale_words, Scaled scaled,
                                                  Plain plain) {
    if (text.empty()) return std::nullopt;
    for (std::string_view scale : scale_words) {
        if (!text.ends_with(scale)) continue;
        const std::string_view number = trim_end_whitespace(text.substr(0, text.size() - scale.size()));
        if (number.empty() || !amount_characters(number)) continue;
        return scaled(number, scale);
    }
    if (!amount_characters(text)) return std::nullopt;
    return plain(text);
}

// The minor units written after a decimal mark: its first two digits, one digit counting as tens
// ("2,5" is fifty cents). `fraction` holds ASCII digits only.
inline std::int64_t cents_of(std::string_view fraction) {
    if (fraction.empty()) return 0;
    const std::int64_t tens = (fraction[0] - '0') * 10;
    return fraction.size() == 1 ? tens : tens + (fraction[1] - '0');
}

struct AmountValue {
    std::int64_t units = 0;
    std::int64_t cents = 0;
};

// An amount without sign or scale in the language's number format: its whole units, and the cents
// of the digits after its decimal mark. A decimal mark alone is no amount.
inline std::optional<AmountValue> read_amount_value(std::string_view text, NumberFormat format) {
    const auto read = read_number(text, format);
    if (!read || read->negative || (read->integer.empty() && read->fraction.empty())) return std::nullopt;
    const auto units = integer_value(*read);
    if (!units) return std::nullopt;
    return AmountValue{*units, cents_of(read->fraction)};
}

}  // namespace lexwright::tn
