#include "textnorm/tn/de/Ordinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::ordinal {

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.size() < 2 || token.back() != '.') return std::nullopt;
    const auto value = parse_digits<std::uint32_t>(token.substr(0, token.size() - 1));
    if (!value || *value == 0) return std::nullopt;
    return ordinal_words(*value);
}

}  // namespace lexwright::tn::de::ordinal
