#include "textnorm/itn/es/Punctuation.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::punctuation {

static_assert(filled(PUNCTUATION));

std::optional<std::string> parse(std::string_view token) {
    const std::string lowered = to_lower(token);
    const auto mark = lookup(PUNCTUATION, trim_whitespace(lowered));
    if (!mark) return std::nullopt;
    return std::string(*mark);
}

}  // namespace lexwright::itn::es::punctuation
