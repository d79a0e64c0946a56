/*
 * Looks the whole text up in PUNCTUATION after lower-casing and trimming it, since the names there
 * are lower case; a name inside a longer sentence gives nothing.
 */
#include "textnorm/itn/en/Punctuation.h"

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::punctuation {

static_assert(filled(PUNCTUATION));

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    if (const auto mark = lookup(PUNCTUATION, trim_whitespace(lowered))) return std::string(*mark);
    return std::nullopt;
}

}  // namespace lexwright::itn::en::punctuation
