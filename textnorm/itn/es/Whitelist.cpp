#include "textnorm/itn/es/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::whitelist {

static_assert(filled(WHITELIST));

namespace {

bool is_boundary(char c) { return c == ' ' || c == ',' || c == '.'; }

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view trimmed = trim_whitespace(text);
    // Found in the lower-cased text, cut from the text as written: lower-casing changes the length of
    // some characters ("İ"), and the rest of the text keeps its case.
    const LowerCased lowered(trimmed);
    const std::string_view t = lowered.text();
    for (const auto& [spoken, written] : WHITELIST)
        if (t == spoken) return std::string(written);
    for (const auto& [spoken, written] : WHITELIST) {
        for (std::size_t at = t.find(spoken); at != std::string_view::npos; at = t.find(spoken, at + 1)) {
            const std::size_t end = at + spoken.size();
            if ((at > 0 && !is_boundary(t[at - 1])) || (end < t.size() && !is_boundary(t[end]))) continue;
            const auto range = lowered.source_range(at, end);
            if (!range) continue;
            std::string out(trimmed.substr(0, range->first));
            out.append(written).append(trimmed.substr(range->second));
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::es::whitelist
