/*
 * Maps languages to codes and scripts, tests text against a script's Unicode ranges, and picks the
 * best candidate token written in that script. One table, indexed by the enumerator's number,
 * serves the lookups in both directions. The token choice looks up each candidate's text, filters
 * it through textIsInScript and scriptContains, then computes a softmax probability for the
 * winner.
 */
#include "Vocalith/foundation/Language.h"

#include <cmath>

#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith {

namespace {

struct LanguageRow {
    std::string_view code;
    Script script;
};

// Rows must follow the order of cases::Language, since rawValue() and script() index by value and
// fromRawValue() turns the index back into a value. Swapped rows, or too few, would still compile
// and give wrong answers.
constexpr std::array<LanguageRow, Language::caseCount> languageRows{{
    {"en", Script::latin},    {"es", Script::latin},    {"fr", Script::latin},    {"de", Script::latin},
    {"it", Script::latin},    {"pt", Script::latin},    {"ro", Script::latin},    {"nl", Script::latin},
    {"da", Script::latin},    {"sv", Script::latin},    {"fi", Script::latin},    {"hu", Script::latin},
    {"et", Script::latin},    {"lv", Script::latin},    {"lt", Script::latin},    {"mt", Script::latin},
    {"pl", Script::latin},    {"cs", Script::latin},    {"sk", Script::latin},    {"sl", Script::latin},
    {"hr", Script::latin},    {"bs", Script::latin},    {"ru", Script::cyrillic}, {"uk", Script::cyrillic},
    {"be", Script::cyrillic}, {"bg", Script::cyrillic}, {"sr", Script::cyrillic}, {"el", Script::greek},
}};

constexpr bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

constexpr bool isAsciiLetter(char32_t c) { return in(c, U'A', U'Z') || in(c, U'a', U'z'); }

constexpr char32_t wordBoundary = U'\u2581';

}  // namespace

bool textIsInScript(std::string_view text, Script script) noexcept {
    return allScalars(text, [script](UChar32 c) {
        // The mark lies outside the ranges of all three scripts; without this exemption a token
        // that begins a word would be rejected.
        return static_cast<char32_t>(c) == wordBoundary || scriptContains(script, static_cast<char32_t>(c));
    });
}

bool scriptContains(Script script, char32_t c) noexcept {
    // Outside Latin, printable ASCII counts except for letters: '7' passes for Greek, 'k' does
    // not. The ranges start at 0x20, so a tab or newline fits no script.
    switch (script) {
        case Script::latin:
            return in(c, 0x20, 0x7F) || in(c, 0xA0, 0xFF) || in(c, 0x100, 0x24F) || in(c, 0x300, 0x36F) ||
                   in(c, 0x1E00, 0x1EFF);
        case Script::cyrillic:
            return in(c, 0x400, 0x4FF) || (in(c, 0x20, 0x7F) && !isAsciiLetter(c));
        case Script::greek:
            return in(c, 0x300, 0x3FF) || in(c, 0x1F00, 0x1FFF) || (in(c, 0x20, 0x7F) && !isAsciiLetter(c));
    }
    return false;
}

std::optional<Language> Language::fromRawValue(std::string_view code) noexcept {
    for (std::size_t i = 0; i < caseCount; ++i) {
        if (languageRows[i].code == code) return Language(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view Language::rawValue() const noexcept { return languageRows[static_cast<std::size_t>(value_)].code; }

Script Language::script() const noexcept { return languageRows[static_cast<std::size_t>(value_)].script; }

std::optional<ScriptTokenMatch> bestTokenMatchingScript(std::span<const int> tokenIds,
                                                        std::span<const float> logits,
                                                        const std::unordered_map<int, std::string>& vocabulary,
                                                        Script script) {
    // Surplus entries in the longer span are ignored.
    const std::size_t n = std::min(tokenIds.size(), logits.size());
    if (n == 0) return std::nullopt;

    std::optional<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        auto entry = vocabulary.find(tokenIds[i]);
        // An id missing from the vocabulary cannot win, but its logit still counts in the softmax
        // below.
        if (entry == vocabulary.end() || !textIsInScript(entry->second, script)) continue;
        if (!kept || logits[i] > logits[*kept]) kept = i;
    }
    if (!kept) return std::nullopt;

    // The maximum covers all candidates, not just those in the script. Subtracting it makes the
    // largest exponent 0, so exp cannot overflow.
    float m = logits[0];
    for (std::size_t i = 1; i < n; ++i) {
        if (m < logits[i]) m = logits[i];
    }
    float probability = 0;
    // An infinite maximum leaves the probability at 0, as does a NaN sum, yet the chosen token is
    // still returned.
    if (std::isfinite(m)) {
        float sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += std::exp(logits[i] - m);
        if (sum > 0) {
            // With logits 2, 1, 0 and the second kept, the terms are 1, 0.368 and 0.135, giving
            // 0.368 / 1.503, about 0.245.
            float p = std::exp(logits[*kept] - m) / sum;
            probability = std::isnan(p) ? 1.0f : std::max(0.0f, std::min(p, 1.0f));
        }
    }
    return ScriptTokenMatch{tokenIds[*kept], probability};
}

}  // namespace vocalith
