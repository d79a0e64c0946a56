#include "textnorm/tn/ja/Decimal.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_scaled_decimal(text, SCALE_WORDS, {',', false});
    if (!read) return std::nullopt;
    std::string out = read->negative ? "mainasu " : "";
    out += number_to_words(read->integer) + " ten " + join_words(digit_words(read->fraction));
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::ja::decimal
