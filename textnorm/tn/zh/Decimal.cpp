/*
 * Reads a decimal in pinyin: sign, integer part as a number, "dian", then the fraction digit by
 * digit, with any scale word at the end.
 */
#include "textnorm/tn/zh/Decimal.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_point_decimal(text, SCALE_WORDS);
    if (!read) return std::nullopt;
    // The sign is kept apart from the integer, since the zero in "-0.5" could not carry it.
    std::string out = read->negative ? "fu " : "";
    out.append(number_to_words(read->integer)).append(" dian ");
    // The last argument is the length of the blank and scale word appended next.
    append_digit_words(out, read->fraction, DIGITS_ZH, read->scale.size() + 1);
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::zh::decimal
