/*
 * Recognises an ordinal by a Chinese prefix or a two-letter English suffix, strips it and speaks
 * the digits left over as a cardinal after "di".
 */
#include "textnorm/tn/zh/Ordinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::ordinal {

namespace {

constexpr std::string_view kPrefix = "\u7B2C";

std::optional<std::string> words_of(std::string_view digits) {
    const auto value = parse_i64_digits(digits);
    // Ordinals start at 1, so "0th" is refused.
    if (!value || *value < 1) return std::nullopt;
    return "di " + number_to_words(*value);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    // Keeps the size - 2 below from wrapping around on a shorter token.
    if (token.size() < 2) return std::nullopt;
    if (token.starts_with(kPrefix)) return words_of(trim_whitespace(token.substr(kPrefix.size())));
    const std::string_view suffix = token.substr(token.size() - 2);
    if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return std::nullopt;
    // Blanks are trimmed after the prefix but not before the suffix. "21st" passes on "21" and
    // gives "di er shi yi".
    return words_of(token.substr(0, token.size() - 2));
}

}  // namespace lexwright::tn::zh::ordinal
