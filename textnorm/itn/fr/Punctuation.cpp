/*
 * Looks up the whole lower-cased, trimmed text in one table, so a name inside a longer phrase
 * gives nothing.
 */
#include "textnorm/itn/fr/Punctuation.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::punctuation {

static_assert(filled(PUNCTUATION));

std::optional<std::string> parse(std::string_view text) {
    const std::string lowered = to_lower(text);
    if (const auto mark = lookup(PUNCTUATION, trim_whitespace(lowered))) return std::string(*mark);
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::punctuation
