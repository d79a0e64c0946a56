/*
 * Looks the whole text up as one title, after folding case and trimming blanks: "Madame" is found,
 * "madame dupont" is not.
 */
#include "textnorm/itn/fr/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::whitelist {

static_assert(filled(WHITELIST));

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    if (const auto written = lookup(WHITELIST, trim_whitespace(lower_latin_view(text, buffer)))) return std::string(*written);
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::whitelist
