#include "textnorm/itn/en/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::whitelist {

static_assert(filled(REPLACEMENTS) && filled(WHOLE_TOKEN));

namespace {

// The character at the same character position as byte `at` of the lower-cased text.
char32_t character_at_same_position(std::string_view text, std::string_view lowered, std::size_t at) {
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < at && pos < lowered.size(); ++index) (void)next_code_point(lowered, pos);
    std::size_t pos = 0;
    char32_t c = 0;
    for (std::size_t i = 0; i <= index && pos < text.size(); ++i) c = next_code_point(text, pos);
    return c;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    const std::string l = to_lower(token);
    const std::string_view lt = trim_whitespace(l);
    std::string w(token);
    bool replaced = false;
    for (const auto& [spoken, written] : REPLACEMENTS) {
        if (contains(WHOLE_TOKEN, spoken)) {
            if (lt == spoken) return std::string(written);
            continue;
        }
        if (l.find(spoken) == std::string::npos) continue;
        replaced = true;
        const std::string lowered_w = to_lower(w);
        const std::size_t at = lowered_w.find(spoken);
        if (at == std::string::npos || at > w.size()) continue;
        std::string replacement(written);
        if (is_capital_letter(character_at_same_position(w, lowered_w, at))) replacement[0] = ascii_upper(replacement.substr(0, 1))[0];
        w.replace(at, spoken.size(), replacement);
    }
    if (!replaced) return std::nullopt;
    return w;
}

}  // namespace lexwright::itn::en::whitelist
