#pragma once
// What a language pack's "constants_bin" holds, as the engine carries it: the constants bundle and
// the stock voices' stored key-value caches.

#include <cstdint>
#include <optional>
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
        std::vector<float> cache;  // [2, 1, T, 16, 64], keys then values
        std::int64_t offset = 0;
        bool operator==(const LayerCache&) const = default;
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
