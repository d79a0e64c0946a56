/*
 * Swaps a decoded token and its confidence for another of the top-K candidates when the token does
 * not suit the language. One path checks the token's vocabulary text against the language's
 * script, the other checks its id against a fixed set for French. Both write to the caller's token
 * and confidence in place, and leave both untouched when the token is the blank or no candidate
 * qualifies.
 */
#include "Vocalith/recognition/asr/TokenLanguageFilter.h"

#include <cmath>
#include <limits>

namespace vocalith {

namespace {

constexpr std::string_view wordBoundary = "\u2581";

// A piece of word-boundary marks alone says nothing of its script.
bool onlyWordBoundaries(std::string_view text) {
    while (text.starts_with(wordBoundary)) text.remove_prefix(wordBoundary.size());
    return text.empty();
}

const std::string* textOf(const AsrVocabulary& vocabulary, std::int64_t id) {
    // The map is keyed by int, so an id outside that range would wrap in the cast and could find
    // another token's text.
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) return nullptr;
    auto it = vocabulary.find(static_cast<int>(id));
    return it == vocabulary.end() ? nullptr : &it->second;
}

float clampedProbability(float p) {
    if (!std::isfinite(p)) return 0;
    return std::max(0.0f, std::min(p, 1.0f));
}

}  // namespace

bool textMatchesLatin(std::string_view text) { return textIsInScript(text, Script::latin); }
bool textMatchesCyrillic(std::string_view text) { return textIsInScript(text, Script::cyrillic); }
bool textMatchesGreek(std::string_view text) { return textIsInScript(text, Script::greek); }

const std::set<std::int64_t>& frenchAvoidedTokenIds() {
    static const std::set<std::int64_t> ids{
        506,  1502, 575,  1976, 2530, 1180, 3247, 1868, 1050, 7603, 1974, 5831, 1647, 3109, 924,
        4020, 4250, 1714, 4908, 4223, 6167, 2783, 4396, 3357, 4611, 3470, 6843, 4333, 4980, 1491,
        3592, 2681, 1960, 547,  2336, 750,  1842, 3285, 3629, 1103, 4384, 1535, 4421, 5726};
    return ids;
}

void applyScriptHint(std::int64_t& token, float& confidence, std::span<const std::int64_t> topKIds,
                     std::span<const float> topKLogits, std::optional<Language> language,
                     const AsrVocabulary* vocabulary, std::int64_t blankId, TokenLanguageScratch& scratch) {
    if (token == blankId || !language || vocabulary == nullptr || vocabulary->empty() || topKIds.empty()) return;
    const std::string* text = textOf(*vocabulary, token);
    if (text == nullptr) return;
    const Script script = language->script();
    // A bare word-boundary token fits every language and is kept, as is an empty piece.
    if (textIsInScript(*text, script) || onlyWordBoundaries(*text)) return;

    scratch.ids.clear();
    // Every id gets a slot, even one that does not fit an int, so that index i still pairs with
    // topKLogits[i].
    for (auto id : topKIds)
        scratch.ids.push_back(id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()
                                  ? std::numeric_limits<int>::min()  // no vocabulary entry
                                  : static_cast<int>(id));
    auto match = bestTokenMatchingScript(scratch.ids, topKLogits, *vocabulary, script);
    if (!match) return;
    token = match->tokenId;
    confidence = clampedProbability(match->probability);
}

void applyFrenchTokenFix(std::int64_t& token, float& confidence, std::span<const std::int64_t> topKIds,
                         std::span<const float> topKLogits, const AsrVocabulary& vocabulary, std::int64_t blankId) {
    const auto& avoided = frenchAvoidedTokenIds();
    if (token == blankId || !avoided.contains(token)) return;
    const std::size_t n = std::min(topKIds.size(), topKLogits.size());
    if (n == 0) return;
    std::optional<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        const auto id = topKIds[i];
        if (id == blankId || avoided.contains(id)) continue;
        const std::string* text = textOf(vocabulary, id);
        if (text == nullptr || !textIsInScript(*text, Script::latin)) continue;
        // Strictly greater, so the earlier of two equal logits wins.
        if (!kept || topKLogits[i] > topKLogits[*kept]) kept = i;
    }
    if (!kept) return;
    // Softmax over the whole top-K list. Subtracting the maximum m keeps exp at 1 or below, so it
    // cannot overflow. For logits {2, 1} with the second kept, the confidence is 0.368 / 1.368,
    // about 0.27: a share of the candidates, not of the whole vocabulary.
    float m = topKLogits[0];
    for (std::size_t i = 1; i < topKLogits.size(); ++i) m = std::max(m, topKLogits[i]);
    float sum = 0;
    for (float l : topKLogits) sum += std::exp(l - m);
    token = topKIds[*kept];
    confidence = sum > 0 ? std::exp(topKLogits[*kept] - m) / sum : 0.0f;
}

}  // namespace vocalith
