/*
 * Speaks a decimal as its whole part, "ten" and the digits of the fraction one by one, with a
 * scale word last if there is one.
 */
#include "textnorm/tn/ja/Decimal.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_scaled_decimal(text, SCALE_WORDS, {',', false});
    if (!read) return std::nullopt;
    // The sign comes from its own flag, since a whole part of 0, as in "-0.5", could not carry it.
    std::string out = read->negative ? "mainasu " : "";
    out.append(number_to_words(read->integer)).append(" ten ");
    append_digit_words(out, read->fraction, DIGITS_JA, read->scale.size() + 1);
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::ja::decimal
