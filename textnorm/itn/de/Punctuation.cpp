/*
 * Looks up the trimmed, lower-cased text as a whole in the table of names, so a name with other
 * words around it gives nothing.
 */
#include "textnorm/itn/de/Punctuation.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::punctuation {

static_assert(filled(PUNCTUATION));

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    if (const auto mark = lookup(PUNCTUATION, trim_whitespace(lower_latin_view(text, buffer)))) return std::string(*mark);
    return std::nullopt;
}

}  // namespace lexwright::itn::de::punctuation
