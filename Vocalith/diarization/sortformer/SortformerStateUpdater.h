#pragma once
// The memory of the streaming Sortformer model between chunks: a FIFO of the latest pre-encoder
// embeddings and a speaker cache of older ones chosen to show each speaker alone. After each chunk
// the updater appends the chunk's core to the FIFO, moves the oldest FIFO frames into the cache on
// overflow (keeping a running mean of silent embeddings), compresses the cache back to its size,
// and splits the chunk's predictions into confirmed (core) and tentative (right context) frames.
// Pure: flat lists, no model, no lock.

#include <optional>
#include <span>
#include <vector>

#include "Vocalith/diarization/sortformer/SortformerConfig.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

struct SortformerStreamingState {
    std::vector<float> spkcache;                     // spkcacheLength × preEncoderDims
    int spkcacheLength = 0;
    std::optional<std::vector<float>> spkcachePreds;  // spkcacheLength × numSpeakers, once compressed
    std::vector<float> fifo;                         // fifoLength × preEncoderDims, oldest first
    int fifoLength = 0;
    std::optional<std::vector<float>> fifoPreds;     // fifoLength × numSpeakers, after the first chunk
    std::vector<float> meanSilenceEmbedding;         // preEncoderDims
    int silenceFrameCount = 0;

    SortformerStreamingState() = default;
    // Empty, with the capacities the updates need reserved.
    explicit SortformerStreamingState(const SortformerConfig& config);
    // Everything emptied, the silence mean included.
    void cleanup();

    bool operator==(const SortformerStreamingState&) const = default;
};

struct StreamingUpdateResult {
    std::vector<float> confirmed;
    std::vector<float> tentative;
    int numSpeakers = SortformerConfig::numSpeakers;

    int confirmedFrameCount() const { return static_cast<int>(confirmed.size()) / numSpeakers; }
    int tentativeFrameCount() const { return static_cast<int>(tentative.size()) / numSpeakers; }
    bool operator==(const StreamingUpdateResult&) const = default;
};

class SortformerStateUpdater {
public:
    explicit SortformerStateUpdater(SortformerConfig config);

    const SortformerConfig& config() const noexcept { return config_; }

    // `chunk`: the chunk's embeddings (left context, core, right context frames); `preds`: the
    // model's predictions of the cache, FIFO and chunk frames for the state as it was. Throws
    // SortformerError (insufficientPredsLength, insufficientChunkLength) with the state unchanged.
    StreamingUpdateResult streamingUpdate(SortformerStreamingState& state, std::span<const float> chunk,
                                          std::span<const float> preds, int leftContext, int rightContext) const;

    // Brings an overflowing speaker cache (with its predictions) back to spkcacheLen frames.
    void compressSpkcache(SortformerStreamingState& state) const;

    static std::vector<float> applySigmoid(std::span<const float> values);

private:
    AppLogger logger_{"SortformerStateUpdater"};
    SortformerConfig config_;
};

}  // namespace vocalith
