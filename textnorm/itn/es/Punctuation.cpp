/*
 * Replaces a spoken punctuation name with its mark when the whole token, lower-cased and trimmed,
 * is found in the table; any other token gives nullopt.
 */
#include "textnorm/itn/es/Punctuation.h"

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::punctuation {

static_assert(filled(PUNCTUATION));

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    const auto mark = lookup(PUNCTUATION, trim_whitespace(lowered));
    if (!mark) return std::nullopt;
    return std::string(*mark);
}

}  // namespace lexwright::itn::es::punctuation
