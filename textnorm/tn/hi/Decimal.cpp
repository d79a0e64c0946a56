#include "textnorm/tn/hi/Decimal.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const auto read = read_point_decimal(text, SCALE_WORDS);
    if (!read) return std::nullopt;
    std::string out = read->negative ? "rhin " : "";
    out += number_to_words(read->integer) + " dashmlav " + spell_digits(read->fraction);
    if (!read->scale.empty()) out.append(" ").append(read->scale);
    return out;
}

}  // namespace lexwright::tn::hi::decimal
