#include "textnorm/itn/de/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::whitelist {

static_assert(filled(WHITELIST));

namespace {

// Where " <phrase> " first stands in the text, found without building that string.
std::size_t find_between_blanks(std::string_view text, std::string_view phrase) {
    for (std::size_t at = text.find(phrase, 1); at != std::string_view::npos; at = text.find(phrase, at + 1)) {
        if (text[at - 1] == ' ' && at + phrase.size() < text.size() && text[at + phrase.size()] == ' ') return at - 1;
    }
    return std::string_view::npos;
}

// The last word of each phrase: every phrase is found between blanks or the ends of the text, so
// its last word is a whole word of the text.
constexpr std::array<std::string_view, WHITELIST.size()> kLastWords = [] {
    std::array<std::string_view, WHITELIST.size()> out{};
    for (std::size_t i = 0; i < WHITELIST.size(); ++i) {
        const std::string_view phrase = WHITELIST[i].first;
        out[i] = phrase.substr(phrase.rfind(' ') + 1);
    }
    return out;
}();

bool is_last_word(std::string_view w) { return contains(kLastWords, w); }

// True when the span holds no phrase: no word of it is a phrase's last word. The first and last
// words of the span may be cut from longer words of the shared text, so they are asked alone.
bool holds_no_phrase(std::string_view trimmed) {
    const SharedSpan* shared = SharedSpan::current();
    if (!shared || shared->holds_word(trimmed, &is_last_word).value_or(true)) return false;
    const auto lowered = shared->lowered(trimmed);
    if (!lowered) return false;
    for (std::string_view last : kLastWords)
        if (lowered->starts_with(last) || lowered->ends_with(last)) return false;
    return true;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    const std::string_view trimmed = trim_whitespace(token);
    if (holds_no_phrase(trimmed)) return std::nullopt;
    // Positions found in the lower-cased text are mapped back character by character: lower-casing
    // changes the length of some characters ("İ", "ẞ"), and the rest keeps its case.
    const LowerCased lowered(trimmed);
    const std::string_view t = lowered.text();
    auto source = [&](std::size_t begin, std::size_t end) -> std::optional<std::string_view> {
        const auto range = lowered.source_range(begin, end);
        if (!range) return std::nullopt;
        return trimmed.substr(range->first, range->second - range->first);
    };
    for (const auto& [spoken, written] : WHITELIST) {
        const std::string_view out = written;
        if (t == spoken) return std::string(out);
        if (t.starts_with(spoken) && t.substr(spoken.size()).starts_with(' ')) {
            if (const auto rest = source(spoken.size(), t.size()))
                return std::string(out) + " " + std::string(trim_start_whitespace(*rest));
        }
        if (const std::size_t at = find_between_blanks(t, spoken); at != std::string_view::npos) {
            const auto before = source(0, at);
            const auto after = source(at + spoken.size() + 2, t.size());
            if (before && after) return std::string(*before) + " " + std::string(out) + " " + std::string(*after);
        }
        if (t.size() > spoken.size() && t.ends_with(spoken) && t[t.size() - spoken.size() - 1] == ' ') {
            if (const auto before = source(0, t.size() - spoken.size() - 1)) return std::string(*before) + " " + std::string(out);
        }
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::de::whitelist
