#include "textnorm/tn/de/Decimal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    std::string_view number = token, scale;
    for (std::string_view word : SCALE_WORDS) {
        if (!token.ends_with(word)) continue;
        const std::string_view before = trim_end_whitespace(token.substr(0, token.size() - word.size()));
        if (before.empty()) continue;
        number = before;
        scale = word;
        break;
    }
    const auto read = read_number(number, {'.', false});
    if (!read || read->decimal_mark != ',' || read->fraction.empty()) return std::nullopt;
    const auto integer = read->integer.empty() ? std::optional<std::int64_t>(0) : parse_i64_digits(read->integer);
    if (!integer) return std::nullopt;
    std::string out = read->negative ? "minus " : "";
    out += number_to_words(*integer) + " komma " + spell_digits(read->fraction);
    if (!scale.empty()) out.append(" ").append(scale);
    return out;
}

}  // namespace lexwright::tn::de::decimal
