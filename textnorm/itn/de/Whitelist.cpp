#include "textnorm/itn/de/Whitelist.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::whitelist {

static_assert(filled(WHITELIST));

std::optional<std::string> parse(std::string_view token) {
    const std::string_view trimmed = trim_whitespace(token);
    const std::string text = to_lower(trimmed);
    const std::string_view t = text;
    for (const auto& [spoken, written] : WHITELIST) {
        const std::string out(written);
        if (t == spoken) return out;
        if (t.starts_with(spoken) && t.substr(spoken.size()).starts_with(' '))
            return out + " " + std::string(trim_start_whitespace(trimmed.substr(spoken.size())));
        std::string inner(1, ' ');
        inner.append(spoken).append(1, ' ');
        if (const std::size_t at = t.find(inner); at != std::string_view::npos)
            return std::string(trimmed.substr(0, at)) + " " + out + " " +
                   std::string(trimmed.substr(at + spoken.size() + 2));
        if (t.size() > spoken.size() && t.ends_with(spoken) && t[t.size() - spoken.size() - 1] == ' ')
            return std::string(trimmed.substr(0, t.size() - spoken.size() - 1)) + " " + out;
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::de::whitelist
