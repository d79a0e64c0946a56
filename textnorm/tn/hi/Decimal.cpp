/*
 * Reads a decimal as its whole part in number words, "dashmlav", then each fraction digit by
 * itself.
 */
#include "textnorm/tn/hi/Decimal.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_point_decimal(text, SCALE_WORDS);
    if (!read) return std::nullopt;
    std::string out = read->negative ? "rhin " : "";
    out.append(number_to_words(read->integer)).append(" dashmlav ");
    append_digit_words(out, read->fraction, DIGITS, read->scale.size() + 1);
    // The scale word is kept apart from the digits, so "1.5lakh" also gets a blank before it.
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::hi::decimal
