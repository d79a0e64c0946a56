#include "textnorm/itn/de/Whitelist.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

#include <array>
#include <cstdint>

namespace lexwright::itn::de::whitelist {

static_assert(filled(WHITELIST));

namespace {

// The phrases that begin with each byte, as a mask of their places in the table.
constexpr std::array<std::uint16_t, 256> kByFirstByte = [] {
    static_assert(WHITELIST.size() <= 16);
    std::array<std::uint16_t, 256> out{};
    for (std::size_t i = 0; i < WHITELIST.size(); ++i)
        out[static_cast<unsigned char>(WHITELIST[i].first[0])] |= static_cast<std::uint16_t>(1u << i);
    return out;
}();

struct Found {
    std::size_t phrase = WHITELIST.size();  // the place in the table; the size when none
    std::size_t at = 0;                     // where it stands in the lower-cased text
};

// The first phrase of the table that stands as whole words in the lower-cased text (between blanks
// or the ends of the text), and its first place: one pass over the word starts, each asking only
// the phrases that begin with its byte.
Found first_phrase(std::string_view t) {
    Found found;
    for (std::size_t pos = 0; pos < t.size();) {
        std::uint32_t mask = kByFirstByte[static_cast<unsigned char>(t[pos])];
        // Only phrases before the one found may still replace it.
        mask &= (1u << found.phrase) - 1u;
        for (; mask != 0; mask &= mask - 1) {
            const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
            const std::string_view phrase = WHITELIST[i].first;
            const std::size_t end = pos + phrase.size();
            if (end <= t.size() && t.compare(pos, phrase.size(), phrase) == 0 && (end == t.size() || t[end] == ' ')) {
                found = {i, pos};
                break;
            }
        }
        const std::size_t blank = t.find(' ', pos);
        if (found.phrase == 0 || blank == std::string_view::npos) break;
        pos = blank + 1;
    }
    return found;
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

// The text with the phrase found replaced by its written form; `source` maps a range of the
// lower-cased text `t` back to the text as given, whose other words keep their case.
template <class Source>
std::optional<std::string> replaced(std::string_view t, const Found& found, Source source) {
    const auto& [spoken, written] = WHITELIST[found.phrase];
    const std::size_t end = found.at + spoken.size();
    std::optional<std::string_view> before;
    std::optional<std::string_view> after;
    if (found.at > 0 && !(before = source(0, found.at - 1))) return std::nullopt;
    if (end < t.size() && !(after = source(end + 1, t.size()))) return std::nullopt;
    std::string out;
    out.reserve(t.size() + written.size());
    if (before) out.append(*before).append(" ");
    out.append(written);
    if (after) out.append(" ").append(found.at == 0 ? trim_start_whitespace(*after) : *after);
    return out;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    const std::string_view trimmed = trim_whitespace(token);
    if (holds_no_phrase(trimmed)) return std::nullopt;
    // ASCII and Latin-1 text lowers byte for byte, so its offsets are the source's.
    thread_local std::string latin;
    latin.assign(trimmed);
    if (latin1_lower_in_place(latin)) {
        const Found found = first_phrase(latin);
        if (found.phrase == WHITELIST.size()) return std::nullopt;
        return replaced(latin, found, [&](std::size_t begin, std::size_t end) -> std::optional<std::string_view> {
            return trimmed.substr(begin, end - begin);
        });
    }
    // Other text is mapped back character by character: lower-casing changes the length of some
    // characters ("İ", "ẞ"), and the rest keeps its case.
    const LowerCased lowered(trimmed);
    const Found found = first_phrase(lowered.text());
    if (found.phrase == WHITELIST.size()) return std::nullopt;
    return replaced(lowered.text(), found, [&](std::size_t begin, std::size_t end) -> std::optional<std::string_view> {
        const auto range = lowered.source_range(begin, end);
        if (!range) return std::nullopt;
        return trimmed.substr(range->first, range->second - range->first);
    });
}

}  // namespace lexwright::itn::de::whitelist
