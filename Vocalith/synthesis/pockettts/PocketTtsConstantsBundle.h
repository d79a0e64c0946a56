#pragma once
// What a language pack's "constants_bin" holds, as the engine carries it: the constants bundle and
// the stock voices' stored key-value caches.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"

namespace vocalith {

// Floats of a pack that nothing changes: a view of a file's mapping (the page cache's own pages,
// with no copy: 16 MB of table or 24 MB of voice copied to fresh memory cost the kernel more than
// the copy) or of a buffer. Copies share what they view; equal when their values are.
class PocketTtsFloats {
public:
    PocketTtsFloats() = default;
    // Values held alone (converting: a vector of values is one).
    PocketTtsFloats(std::vector<float> values) {
        auto owned = std::make_shared<const std::vector<float>>(std::move(values));
        values_ = *owned;
        owner_ = std::move(owned);
    }
    // Values that lie in memory `owner` keeps.
    PocketTtsFloats(std::shared_ptr<const void> owner, std::span<const float> values)
        : owner_(std::move(owner)), values_(values) {}

    std::span<const float> span() const noexcept { return values_; }
    operator std::span<const float>() const noexcept { return values_; }
    const float* data() const noexcept { return values_.data(); }
    std::size_t size() const noexcept { return values_.size(); }
    bool empty() const noexcept { return values_.empty(); }
    const float& operator[](std::size_t i) const noexcept { return values_[i]; }
    const float& back() const noexcept { return values_.back(); }
    auto begin() const noexcept { return values_.begin(); }
    auto end() const noexcept { return values_.end(); }
    // The first `count` values, kept alive the same way.
    PocketTtsFloats first(std::size_t count) const { return {owner_, values_.first(count)}; }

    bool operator==(const PocketTtsFloats& other) const { return std::ranges::equal(values_, other.values_); }

private:
    std::shared_ptr<const void> owner_;
    std::span<const float> values_;
};

struct PocketTtsConstantsBundle {
    std::vector<float> bosEmbedding;  // 32 values
    PocketTtsFloats textEmbedTable;   // rows of 1024 values, row-major; at least one row
    SentencePieceTokenizer tokenizer;
    std::optional<std::vector<float>> bosBeforeVoice;  // 1024 values when the pack has them
};

struct PocketTtsVoiceCacheSnapshot {
    struct LayerCache {
        PocketTtsFloats cache;  // [2, 1, T, 16, 64], keys then values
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
