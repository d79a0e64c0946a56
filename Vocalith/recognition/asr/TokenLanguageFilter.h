#pragma once
// The language hint on joint decisions: a token written outside the language's script is replaced
// by the best top-K candidate that is written in it, and for French a fixed set of tokens is
// avoided in favour of the best Latin candidate.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/foundation/Language.h"

namespace vocalith {

// Every scalar of the text (malformed UTF-8 belongs to none) is in the script; "" belongs to all.
bool textMatchesLatin(std::string_view text);
bool textMatchesCyrillic(std::string_view text);
bool textMatchesGreek(std::string_view text);

const std::set<std::int64_t>& frenchAvoidedTokenIds();

// Scratch space for the candidate scan, so that a decoding call allocates it once.
struct TokenLanguageScratch {
    std::vector<int> ids;
};

void applyScriptHint(std::int64_t& token, float& confidence, std::span<const std::int64_t> topKIds,
                     std::span<const float> topKLogits, std::optional<Language> language,
                     const AsrVocabulary* vocabulary, std::int64_t blankId, TokenLanguageScratch& scratch);

void applyFrenchTokenFix(std::int64_t& token, float& confidence, std::span<const std::int64_t> topKIds,
                         std::span<const float> topKLogits, const AsrVocabulary& vocabulary, std::int64_t blankId);

}  // namespace vocalith
