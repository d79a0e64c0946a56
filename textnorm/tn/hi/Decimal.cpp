#include "textnorm/tn/hi/Decimal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::decimal {

static_assert(filled(SCALE_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    std::string_view number = token, scale;
    for (std::string_view word : SCALE_WORDS) {
        if (!token.ends_with(word)) continue;
        const std::string_view before = trim_end_whitespace(token.substr(0, token.size() - word.size()));
        if (before.empty()) continue;
        number = before;
        scale = word;
        break;
    }
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    std::string_view integer = number.substr(0, point);
    const std::string_view fraction = number.substr(point + 1);
    const bool negative = integer.starts_with('-');
    if (negative) integer.remove_prefix(1);
    if (!is_ascii_digits(fraction) || (!integer.empty() && !is_ascii_digits(integer))) return std::nullopt;
    const auto value = integer.empty() ? std::optional<std::int64_t>(0) : parse_i64_digits(integer);
    if (!value) return std::nullopt;
    std::string out = negative ? "rhin " : "";
    out += number_to_words(*value) + " dashmlav " + spell_digits(fraction);
    if (!scale.empty()) out.append(" ").append(scale);
    return out;
}

}  // namespace lexwright::tn::hi::decimal
