#include "textnorm/itn/fr/Whitelist.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::whitelist {

static_assert(filled(WHITELIST));

std::optional<std::string> parse(std::string_view text) {
    const std::string lowered = to_lower(text);
    if (const auto written = lookup(WHITELIST, trim_whitespace(lowered))) return std::string(*written);
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::whitelist
