/*
 * Speaks a German decimal: read_scaled_decimal splits the text, then the integer part is read as a
 * cardinal and the fraction digit by digit, so "3,14" becomes "drei komma eins vier".
 */
#include "textnorm/tn/de/Decimal.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_scaled_decimal(text, SCALE_WORDS, {'.', false});
    // A number without a decimal comma is refused here.
    if (!read || read->decimal_mark != ',') return std::nullopt;
    // The sign comes from the flag because the integer part of "-0,5" is 0 and cannot carry it.
    std::string out = read->negative ? "minus " : "";
    out += number_to_words(read->integer) + " komma " + spell_digits(read->fraction);
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::de::decimal
