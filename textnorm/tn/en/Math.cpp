#include "textnorm/tn/en/Math.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::math {

static_assert(filled(OPERATOR_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.find('=') == std::string_view::npos) return std::nullopt;
    std::string spaced;
    for (char c : token) {
        if (lookup(OPERATOR_WORDS, std::string_view(&c, 1))) spaced.append(" ").append(1, c).append(" ");
        else spaced += c;
    }
    std::string out;
    const auto add = [&out](std::string_view word) { (out.empty() ? out : out.append(" ")).append(word); };
    for (std::string_view part : split_whitespace(spaced)) {
        if (const auto op = lookup(OPERATOR_WORDS, part)) {
            add(*op);
        } else if (is_ascii_digits(part)) {
            const auto value = parse_i64_digits(part);
            if (!value) return std::nullopt;
            add(number_to_words(*value));
        } else if (is_ascii_letters(part)) {
            add(part);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace lexwright::tn::en::math
