/*
 * Speaks a decimal as its whole part, "coma", the fraction digit by digit and a scale word if
 * there is one: "2,5 millones" is "dos coma cinco millones".
 */
#include "textnorm/tn/es/Decimal.h"

#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::decimal {

std::optional<std::string> parse(std::string_view text) {
    // The scale words of amounts, tried in the same order.
    const auto read = read_scaled_decimal(text, money::SCALE_WORDS, {'.', false});
    if (!read) return std::nullopt;
    // The sign is spoken apart from the integer because "-0,5" has a whole part of 0, which
    // carries no sign.
    std::string out = read->negative ? "menos " : "";
    out.append(number_to_words(read->integer)).append(" coma ");
    append_digit_words(out, read->fraction, ONES, read->scale.size() + 1);
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::es::decimal
