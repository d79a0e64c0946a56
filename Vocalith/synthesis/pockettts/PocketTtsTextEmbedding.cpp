// Token budget, voice position, token embedding and the flow-LM step's small inputs.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizerSupport.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"

namespace vocalith::PocketTtsSynthesizer {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Shared by makeLatentInput and makeBosEmbeddingArray. Only a shortage is refused: values past the
// first latentDim are ignored. The copy length does not depend on `shape`, so a caller must pass a
// shape with room for at least latentDim floats.
std::shared_ptr<MLMultiArray> arrayOf(std::vector<std::int64_t> shape, std::span<const float> values,
                                      const char* what) {
    constexpr std::size_t count = PocketTtsConstants::latentDim;
    if (values.size() < count)
        throw PocketTTSError::processingFailed(std::string(what) + " needs " + std::to_string(count) +
                                               " values, got " + std::to_string(values.size()));
    auto array = makeMultiArray(std::move(shape), MLMultiArrayDataType::float32);
    std::memcpy(array->data<float>(), values.data(), count * sizeof(float));
    return array;
}

}  // namespace

// The cache positions left after the voice, less one, capped by the caller's limit. With a limit
// of 50 and a voice that ends 11 positions before the cache length, the result is min(10, 50) =
// 10.
std::int64_t tokenBudget(std::int64_t maxTokensPerChunk, std::int64_t voiceCachePosition) {
    constexpr std::int64_t cache = PocketTtsConstants::kvCacheMaxLen;
    if (maxTokensPerChunk < 1) throw PocketTTSError::processingFailed("PocketTTS maxTokensPerChunk must be greater than zero");
    if (voiceCachePosition < 0) throw PocketTTSError::processingFailed("PocketTTS voice cache position cannot be negative");
    // Refusing from cache - 1 upward keeps the result at 1 or more: the last accepted position,
    // cache - 2, leaves a budget of exactly 1.
    if (voiceCachePosition >= cache - 1)
        throw PocketTTSError::processingFailed("PocketTTS voice conditioning uses " + std::to_string(voiceCachePosition) +
                                               " of " + std::to_string(cache) +
                                               " cache positions, leaving too little room for generation");
    return std::min(cache - 1 - voiceCachePosition, maxTokensPerChunk);
}

std::int64_t estimatedVoiceCachePosition(const PocketTtsVoiceData& voice) {
    if (voice.cacheSnapshot) {
        const auto& layers = voice.cacheSnapshot->layers;
        if (layers.empty()) return voice.cacheSnapshot->cacheSeqLen;
        // Layers may report different offsets; the furthest one counts, so the budget computed
        // from it is not too large for any layer.
        return std::max_element(layers.begin(), layers.end(),
                                [](const auto& a, const auto& b) { return a.offset < b.offset; })
            ->offset;
    }
    // Without a snapshot the position is one more than the prompt length, so 125 frames give 126;
    // no prompt at all gives 0.
    return voice.promptLength <= 0 ? 0 : voice.promptLength + 1;
}

std::vector<std::vector<float>> embedTokens(std::span<const int> tokenIds, const PocketTtsConstantsBundle& constants) {
    constexpr std::size_t width = PocketTtsConstants::embeddingDim;
    // Integer division drops an incomplete last row, so a row index below `rows` always has a full
    // `width` of floats behind it.
    const auto rows = static_cast<std::int64_t>(constants.textEmbedTable.size() / width);
    // With no rows the clamp below would get an upper bound of -1 under a lower bound of 0, which
    // std::clamp does not allow. An empty id list passes and yields an empty result.
    if (rows == 0 && !tokenIds.empty()) throw PocketTTSError::processingFailed("PocketTTS text embedding table is empty");
    std::vector<std::vector<float>> result;
    result.reserve(tokenIds.size());
    for (const int id : tokenIds) {
        std::int64_t row = id;
        if (row < 0 || row >= rows) {
            synthesizerLogger().warning("Token ID " + std::to_string(id) + " out of range [0, " + std::to_string(rows) +
                             "), clamping");
            // A bad id still produces a row, so the result keeps one entry per token in the same
            // order: -5 reads row 0, and `rows` + 3 reads the last row.
            row = std::clamp<std::int64_t>(row, 0, rows - 1);
        }
        const auto* begin = constants.textEmbedTable.data() + static_cast<std::size_t>(row) * width;
        result.emplace_back(begin, begin + width);
    }
    return result;
}

std::shared_ptr<MLMultiArray> makeLatentInput(std::span<const float> values) {
    return arrayOf({1, 1, PocketTtsConstants::latentDim}, values, "PocketTTS latent input");
}

std::shared_ptr<MLMultiArray> makeStartLatentInput() {
    auto array = makeMultiArray({1, 1, PocketTtsConstants::latentDim}, MLMultiArrayDataType::float32);
    // The pattern is a single-precision quiet NaN, so every element is NaN and the array must not
    // be put through a finite-value check or used in ordinary arithmetic.
    std::fill_n(array->data<float>(), PocketTtsConstants::latentDim, std::bit_cast<float>(0x7FC00000u));
    return array;
}

std::shared_ptr<MLMultiArray> makeBosEmbeddingArray(std::span<const float> bosEmbedding) {
    return arrayOf({PocketTtsConstants::latentDim}, bosEmbedding, "PocketTTS bos embedding");
}

}  // namespace vocalith::PocketTtsSynthesizer
