#include "textnorm/itn/en/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::whitelist {

static_assert(filled(REPLACEMENTS) && filled(WHOLE_TOKEN));

std::optional<std::string> parse(std::string_view token) {
    const LowerCased l(token);
    const std::string_view lt = trim_whitespace(l.text());
    std::string w(token);
    bool replaced = false;
    for (const auto& [spoken, written] : REPLACEMENTS) {
        if (contains(WHOLE_TOKEN, spoken)) {
            if (lt == spoken) return std::string(written);
            continue;
        }
        // A phrase counts only as whole words: "doctors" and "saintly" hold none.
        if (!l.find(spoken, true)) continue;
        replaced = true;
        // Found in the lower-cased text, cut from the written one: lower-casing changes the length
        // of some characters ("İ", "ẞ"), and the rest of the token keeps its case.
        // Until the first replacement the working text is the token, already lower-cased.
        const auto range = w == token ? l.find(spoken, true) : LowerCased(w).find(spoken, true);
        if (!range) continue;
        std::string replacement(written);
        std::size_t pos = range->first;
        if (is_capital_letter(next_code_point(w, pos))) replacement[0] = ascii_upper(replacement.substr(0, 1))[0];
        w.replace(range->first, range->second - range->first, replacement);
    }
    if (!replaced) return std::nullopt;
    return w;
}

}  // namespace lexwright::itn::en::whitelist
