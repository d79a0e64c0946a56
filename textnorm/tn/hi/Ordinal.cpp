/*
 * Reads digits with an ordinal ending: parse strips the ending, checks the number, then takes a
 * table word or builds one from the cardinal.
 */
#include "textnorm/tn/hi/Ordinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::ordinal {

static_assert(filled(ORDINALS));

std::optional<std::string> parse(std::string_view text) {
    std::string_view token = trim_whitespace(text);
    // Just one ending is removed, so "1stvaan" leaves "1st", which the digit parse refuses.
    if (token.ends_with("vaan") || token.ends_with("veen")) token.remove_suffix(4);
    else if (token.ends_with("th") || token.ends_with("st") || token.ends_with("nd") || token.ends_with("rd"))
        token.remove_suffix(2);
    else return std::nullopt;
    const auto value = parse_i64_digits(token);
    if (!value || *value < 1) return std::nullopt;
    if (*value <= static_cast<std::int64_t>(ORDINALS.size())) return std::string(ORDINALS[static_cast<std::size_t>(*value - 1)]);
    // 21 becomes "ikkees" plus "vaan", with no blank between.
    return number_to_words(*value) + "vaan";
}

}  // namespace lexwright::tn::hi::ordinal
