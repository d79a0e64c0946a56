#include "textnorm/tn/de/Ordinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::ordinal {

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.size() < 2 || token.back() != '.') return std::nullopt;
    const std::string_view digits = token.substr(0, token.size() - 1);
    const auto value = parse_digits<std::uint32_t>(digits);
    if (!value || *value == 0) return std::nullopt;
    // A year before a full stop ends a sentence ("Er kam 2010. Dann ging er."): the number, and the stop stays.
    if (digits.size() == 4 && *value >= 1100 && *value <= 2099) return number_to_words(*value) + ".";
    return ordinal_words(*value);
}

}  // namespace lexwright::tn::de::ordinal
