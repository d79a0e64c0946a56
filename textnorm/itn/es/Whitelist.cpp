#include "textnorm/itn/es/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::whitelist {

static_assert(filled(WHITELIST));

namespace {

bool is_boundary(char c) { return c == ' ' || c == ',' || c == '.'; }

// Every phrase begins and ends with an ASCII letter, so a match in text lowered byte for byte covers
// whole characters and its offsets are those of the text as written.
constexpr bool ascii_ends() {
    for (const auto& [spoken, written] : WHITELIST)
        if (spoken.empty() || static_cast<unsigned char>(spoken.front()) >= 0x80 ||
            static_cast<unsigned char>(spoken.back()) >= 0x80)
            return false;
    return true;
}
static_assert(ascii_ends());

constexpr auto spoken_phrases() {
    std::array<std::string_view, WHITELIST.size()> phrases{};
    for (std::size_t i = 0; i < WHITELIST.size(); ++i) phrases[i] = WHITELIST[i].first;
    return phrases;
}
constexpr auto PHRASES = spoken_phrases();
// Found in the text lowered as latin1_lower_in_place lowers it, as parse looks for them.
constexpr SharedSpan::PhraseSet PHRASE_SET{PHRASES, &is_boundary, false};

std::string spliced(std::string_view text, std::size_t begin, std::size_t end, std::string_view written) {
    std::string out;
    out.reserve(begin + written.size() + (text.size() - end));
    out.append(text.substr(0, begin)).append(written).append(text.substr(end));
    return out;
}

// Any text: found in the lower-cased text, cut from the text as written, since lower-casing changes
// the length of some characters ("İ").
std::optional<std::string> parse_any(std::string_view trimmed) {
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
            return spliced(trimmed, range->first, range->second, written);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view trimmed = trim_whitespace(text);
    // In the sentence mode each place's longest text is searched once.
    if (const auto held = shared_span_holds_phrase(trimmed, PHRASE_SET); held && !*held) return std::nullopt;
    // The rest of the text keeps its case, so the phrase is found in a lowered copy; a short one in a
    // buffer of the thread's, which keeps no long text alive.
    thread_local std::string short_buffer;
    std::string long_buffer;
    std::string& lowered = trimmed.size() <= 256 ? short_buffer : long_buffer;
    lowered.assign(trimmed);
    if (!latin1_lower_in_place(lowered)) return parse_any(trimmed);
    const std::string_view t = lowered;
    for (const auto& [spoken, written] : WHITELIST)
        if (t == spoken) return std::string(written);
    // One pass over the word starts: the first phrase of the list wins, at its leftmost place.
    std::size_t best = WHITELIST.size();
    std::size_t best_at = 0;
    for (std::size_t at = 0; at < t.size();) {
        for (std::size_t i = 0; i < best; ++i) {
            const std::string_view spoken = WHITELIST[i].first;
            if (t[at] != spoken.front() || t.compare(at, spoken.size(), spoken) != 0) continue;
            const std::size_t end = at + spoken.size();
            if (end < t.size() && !is_boundary(t[end])) continue;
            best = i;
            best_at = at;
            break;
        }
        if (best == 0) break;
        const std::size_t next = t.find_first_of(" ,.", at);
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    if (best == WHITELIST.size()) return std::nullopt;
    return spliced(trimmed, best_at, best_at + WHITELIST[best].first.size(), WHITELIST[best].second);
}

}  // namespace lexwright::itn::es::whitelist
