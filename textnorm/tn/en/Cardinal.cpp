#include "textnorm/tn/en/Cardinal.h"

#include <algorithm>

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::cardinal {

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    const bool negative = token[0] == '-';
    const std::string_view body = negative ? token.substr(1) : token;
    if (!std::all_of(body.begin(), body.end(), [](char c) { return is_ascii_digit(c) || c == ','; }))
        return std::nullopt;
    if (std::none_of(body.begin(), body.end(), is_ascii_digit)) return std::nullopt;
    const bool hadComma = body.find(',') != std::string_view::npos;
    const std::string digits = remove_commas(body);
    if (!negative && !hadComma && digits.size() >= 2 && (digits[0] == '0' || digits.size() >= 5))
        return spell_digits(digits);
    const auto value = parse_digits<uint128>(digits);
    if (!value) return std::nullopt;
    auto words = number_to_words_and(*value);
    if (!words) return std::nullopt;
    return negative ? "minus " + *words : *words;
}

}  // namespace lexwright::tn::en::cardinal
