#pragma once
// The synthesizer's text side: token budget and voice position, the chunker that fits voice, text
// and frames into the 512-position cache, chunk preparation, token embedding, frame estimates and
// the flow-LM step's small inputs. Static operations without state.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vocalith/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/pockettts/PocketTtsLanguage.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::PocketTtsSynthesizer {

struct TextChunk {
    std::string text;  // as cut from the normalised input, not yet prepared
    bool isMidSentence = false;

    // Texts compare by canonical equivalence.
    bool operator==(const TextChunk& other) const;
};

struct PreparedText {
    std::string text;
    std::int64_t framesAfterEos = 0;
    bool operator==(const PreparedText&) const = default;
};

// Throws PocketTTSError::processingFailed.
std::int64_t tokenBudget(std::int64_t maxTokensPerChunk, std::int64_t voiceCachePosition);
std::int64_t estimatedVoiceCachePosition(const PocketTtsVoiceData& voice);

// Never empty. Every fit test encodes the whole prepared candidate.
std::vector<TextChunk> chunkText(std::string_view text, const SentencePieceTokenizer& tokenizer,
                                 std::int64_t maxTokens, std::int64_t preferredTokens,
                                 std::int64_t voiceCachePosition, PocketTtsLanguage language);
PreparedText prepareText(std::string_view text, bool isMidSentence, PocketTtsLanguage language);

// One row of 1024 floats per id; ids outside the table are clamped after a warning.
std::vector<std::vector<float>> embedTokens(std::span<const int> tokenIds, const PocketTtsConstantsBundle& constants);

std::int64_t estimatedFrames(std::string_view preparedText);
std::int64_t maxGenerationFrames(std::string_view chunkText);

// [1, 1, 32] and [32] float32 arrays of the first 32 values; a shorter source is refused with
// PocketTTSError::processingFailed.
std::shared_ptr<platform::ml::MLMultiArray> makeLatentInput(std::span<const float> values);
// [1, 1, 32], every value the quiet NaN 0x7FC00000.
std::shared_ptr<platform::ml::MLMultiArray> makeStartLatentInput();
std::shared_ptr<platform::ml::MLMultiArray> makeBosEmbeddingArray(std::span<const float> bosEmbedding);

// Steps of the chunker, open to tests.
std::string normalizeText(std::string_view text, PocketTtsLanguage language);
std::vector<std::string> splitIntoSentences(std::string_view text, PocketTtsLanguage language);
std::vector<std::string> splitIntoClauses(std::string_view sentence);

}  // namespace vocalith::PocketTtsSynthesizer
