#include "textnorm/itn/en/Whitelist.h"

#include <algorithm>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::whitelist {

static_assert(filled(REPLACEMENTS) && filled(WHOLE_TOKEN));

namespace {

constexpr std::array<bool, REPLACEMENTS.size()> whole_token_entries() {
    std::array<bool, REPLACEMENTS.size()> whole{};
    for (std::size_t i = 0; i < REPLACEMENTS.size(); ++i) whole[i] = contains(WHOLE_TOKEN, REPLACEMENTS[i].first);
    return whole;
}
constexpr auto IS_WHOLE_TOKEN = whole_token_entries();

// The phrases found anywhere in a token, between word boundaries.
constexpr auto anywhere_phrases() {
    std::array<std::string_view, REPLACEMENTS.size() - WHOLE_TOKEN.size()> phrases{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < REPLACEMENTS.size(); ++i)
        if (!IS_WHOLE_TOKEN[i]) phrases[n++] = REPLACEMENTS[i].first;
    return phrases;
}
constexpr auto ANYWHERE = anywhere_phrases();
static_assert(filled(ANYWHERE), "every whole-token entry is a row of the table");

constexpr bool ascii_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
// An ASCII token stays ASCII through its replacements.
constexpr bool ascii_table() {
    for (const auto& [spoken, written] : REPLACEMENTS)
        if (!ascii_only(spoken) || !ascii_only(written)) return false;
    return true;
}
static_assert(ascii_table());

bool is_ascii_boundary(char c) {
    static const auto boundary = [] {
        std::array<bool, 0x80> table{};
        for (char32_t c = 0; c < 0x80; ++c) table[c] = is_word_boundary(c);
        return table;
    }();
    return boundary[static_cast<unsigned char>(c)];
}

constexpr SharedSpan::PhraseSet ANYWHERE_SET{ANYWHERE, &is_ascii_boundary, true};

// True in the sentence mode, where each place's longest text is searched once, when the token holds
// no phrase found anywhere and is too long or too short to be a whole-token one: nothing reads.
bool nothing_to_replace(std::string_view token) {
    const auto held = shared_span_holds_phrase(token, ANYWHERE_SET);
    if (!held || *held) return false;
    const std::size_t size = trim_whitespace(token).size();
    return std::none_of(WHOLE_TOKEN.begin(), WHOLE_TOKEN.end(),
                        [size](std::string_view phrase) { return phrase.size() == size; });
}

bool whole_word_at(std::string_view text, std::size_t at, std::string_view phrase) {
    if (text.compare(at, phrase.size(), phrase) != 0) return false;
    const std::size_t end = at + phrase.size();
    return (at == 0 || is_ascii_boundary(text[at - 1])) && (end == text.size() || is_ascii_boundary(text[end]));
}

// The first whole-word place of a phrase in lower-cased ASCII text, as LowerCased::find gives it.
std::optional<std::size_t> find_whole(std::string_view text, std::string_view phrase) {
    for (std::size_t at = text.find(phrase); at != std::string_view::npos; at = text.find(phrase, at + 1))
        if (whole_word_at(text, at, phrase)) return at;
    return std::nullopt;
}

// An ASCII token: lowered byte for byte, so a phrase's place in the lowered text is its place in the
// written one, and the lowered working text follows each replacement.
std::optional<std::string> parse_ascii(std::string_view token) {
    thread_local std::string short_buffer;
    std::string long_buffer;
    std::string& lowered = token.size() <= 256 ? short_buffer : long_buffer;
    lowered.assign(token);
    for (char& c : lowered)
        if (is_ascii_upper(c)) c = static_cast<char>(c - 'A' + 'a');
    const std::string_view lt = trim_whitespace(lowered);
    for (std::size_t i = 0; i < REPLACEMENTS.size(); ++i)
        if (IS_WHOLE_TOKEN[i] && lt == REPLACEMENTS[i].first) return std::string(REPLACEMENTS[i].second);
    // One pass over the word starts finds the first place of every phrase in the token.
    std::array<std::size_t, REPLACEMENTS.size()> first{};
    first.fill(std::string_view::npos);
    bool any = false;
    for (std::size_t at = 0; at < lowered.size(); ++at) {
        if (at > 0 && !is_ascii_boundary(lowered[at - 1])) continue;
        for (std::size_t i = 0; i < REPLACEMENTS.size(); ++i) {
            const std::string_view spoken = REPLACEMENTS[i].first;
            if (IS_WHOLE_TOKEN[i] || first[i] != std::string_view::npos || lowered[at] != spoken.front()) continue;
            if (whole_word_at(lowered, at, spoken)) {
                first[i] = at;
                any = true;
            }
        }
    }
    if (!any) return std::nullopt;
    std::string w(token);
    std::string wl(lowered);
    bool changed = false;
    for (std::size_t i = 0; i < REPLACEMENTS.size(); ++i) {
        if (first[i] == std::string_view::npos) continue;
        const auto& [spoken, written] = REPLACEMENTS[i];
        const auto at = changed ? find_whole(wl, spoken) : std::optional<std::size_t>(first[i]);
        if (!at) continue;
        std::string replacement(written);
        const bool capital = is_ascii_upper(w[*at]);
        if (capital && is_ascii_lower(replacement[0])) replacement[0] = static_cast<char>(replacement[0] - 'a' + 'A');
        w.replace(*at, spoken.size(), replacement);
        for (char& c : replacement)
            if (is_ascii_upper(c)) c = static_cast<char>(c - 'A' + 'a');
        wl.replace(*at, spoken.size(), replacement);
        changed = true;
    }
    return w;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    if (nothing_to_replace(token)) return std::nullopt;
    if (ascii_only(token)) return parse_ascii(token);
    const LowerCased l(token);
    const std::string_view lt = trim_whitespace(l.text());
    std::string w(token);
    bool replaced = false;
    for (std::size_t i = 0; i < REPLACEMENTS.size(); ++i) {
        const auto& [spoken, written] = REPLACEMENTS[i];
        if (IS_WHOLE_TOKEN[i]) {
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
