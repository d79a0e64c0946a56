#pragma once
// What a language pack's "constants_bin" holds, as the engine carries it: the constants bundle and
// the stock voices' stored key-value caches. The layers of a stock voice are views: of the voice
// file's mapping, or of one buffer that they share.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"

namespace vocalith {

struct PocketTtsConstantsBundle {
    std::vector<float> bosEmbedding;    // 32 values
    std::vector<float> textEmbedTable;  // rows of 1024 values, row-major; at least one row
    SentencePieceTokenizer tokenizer;
    std::optional<std::vector<float>> bosBeforeVoice;  // 1024 values when the pack has them
};

struct PocketTtsVoiceCacheSnapshot {
    struct LayerCache {
        LayerCache() = default;
        // A layer holding `values` alone.
        LayerCache(std::vector<float> values, std::int64_t layerOffset)
            : offset(layerOffset) {
            auto owned = std::make_shared<const std::vector<float>>(std::move(values));
            cache = *owned;
            storage_ = std::move(owned);
        }
        // A layer whose values lie in `storage`, which it shares with the other layers of its voice.
        LayerCache(std::shared_ptr<const void> storage, std::span<const float> values,
                   std::int64_t layerOffset)
            : cache(values), offset(layerOffset), storage_(std::move(storage)) {}

        std::span<const float> cache;  // [2, 1, T, 16, 64], keys then values
        std::int64_t offset = 0;
        // The values and offset count; where they are stored does not.
        bool operator==(const LayerCache& other) const {
            return offset == other.offset && std::ranges::equal(cache, other.cache);
        }

    private:
        std::shared_ptr<const void> storage_;  // what `cache` views
    };
    std::vector<LayerCache> layers;  // entry i is layer i
    std::int64_t cacheSeqLen = 0;    // T
    bool operator==(const PocketTtsVoiceCacheSnapshot&) const = default;
};

struct PocketTtsVoiceData {
    std::vector<float> audioPrompt;  // frames of 1024 values
    std::int64_t promptLength = 0;
    std::optional<PocketTtsVoiceCacheSnapshot> cacheSnapshot;
    bool operator==(const PocketTtsVoiceData&) const = default;
};

}  // namespace vocalith
