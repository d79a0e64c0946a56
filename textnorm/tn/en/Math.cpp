#include "textnorm/tn/en/Math.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::math {

static_assert(filled(OPERATOR_WORDS));

namespace {

std::optional<std::string_view> operator_word(char c) { return lookup(OPERATOR_WORDS, std::string_view(&c, 1)); }

// The end of the run of characters from `pos` that are neither white space nor an operator.
std::size_t operand_end(std::string_view token, std::size_t pos) {
    while (pos < token.size() && !operator_word(token[pos])) {
        std::size_t next = pos;
        if (is_unicode_whitespace(next_code_point(token, next))) break;
        pos = next;
    }
    return pos;
}

}  // namespace

// One pass over the token, the words written straight into one text: operators stand alone,
// white space only parts the operands.
std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.find('=') == std::string_view::npos) return std::nullopt;
    std::string out;
    // Room for "1+1+...": a long token's words are written once, without regrowing and copying.
    out.reserve(token.size() * 5);
    const auto add = [&out](std::string_view word) { (out.empty() ? out : out.append(" ")).append(word); };
    for (std::size_t pos = 0; pos < token.size();) {
        if (const auto op = operator_word(token[pos])) {
            add(*op);
            ++pos;
            continue;
        }
        std::size_t next = pos;
        if (is_unicode_whitespace(next_code_point(token, next))) {
            pos = next;
            continue;
        }
        const std::size_t end = operand_end(token, pos);
        const std::string_view part = token.substr(pos, end - pos);
        pos = end;
        if (is_ascii_digits(part)) {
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
