#pragma once
// Folds one model run back into the diarizer's memory: the chunk's core frames join the FIFO, the
// oldest FIFO frames move into the speaker cache when the FIFO overflows, and an overflowing cache
// is compressed back to its capacity, keeping per speaker the frames with the most telling scores
// plus silence slots. Returns the chunk's 10 ms speaker probabilities.

#include <cstdint>
#include <span>
#include <vector>

#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"

namespace vocalith {

class Nemotron3StateUpdater {
public:
    Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding);

    // `predictions` and `highResPredictions` cover the packed sequence in compact order (cache
    // rows, FIFO rows, then the chunk from its first left-context row); `lc` and `rc` are the
    // chunk's contexts in encoder frames. The caller passes the runner's full outputs.
    Nemotron3ChunkResult update(Nemotron3StreamingState& state, std::span<const float> chunkEmbeddings,
                                int chunkEncLength, std::span<const float> predictions,
                                std::span<const float> highResPredictions, int lc, int rc) const;

    // Compresses `n` candidate rows (embeddings n x D, predictions n x K) to exactly
    // `spkcacheLen` rows of each.
    void compressSpeakerCache(std::span<const float> embeddings, std::span<const float> predictions, int n,
                              std::span<float> outEmbeddings, std::span<float> outPredictions) const;

    // The per-speaker cache quota and the counts derived from it (single-precision products,
    // truncated).
    struct Quotas {
        int perSpeaker = 0;
        int strongBoost = 0;
        int weakBoost = 0;
        int minPositive = 0;
        bool operator==(const Quotas&) const = default;
    };
    Quotas quotas() const noexcept;

    // Score per (row, speaker), row-major n x K; NaN counts as -infinity.
    std::vector<float> logPredictionScores(std::span<const float> predictions, int n) const;
    // Disables the scores that do not speak for their speaker.
    void disableLowScores(std::span<const float> predictions, std::span<float> scores, int n) const;
    // Adds scale x ln 2 to each speaker's `count` best enabled scores (ties: the earlier row).
    void boostTopScores(std::span<float> scores, int n, int count, float scale) const;
    // The kept flat indices (speaker x rows + row) in ascending order, `maxIndex` for disabled
    // or unfilled places; `rows` counts the silence rows.
    std::vector<std::int64_t> topCacheIndices(std::span<const float> scores, int rows) const;

    const Nemotron3Config& config() const noexcept { return config_; }
    const std::vector<float>& silenceEmbedding() const noexcept { return silenceEmbedding_; }

    // ln 2 in single precision: the scores' constant and the boost unit.
    static constexpr float ln2 = 0.6931472f;

private:
    // For each of the `spkcacheLen` places of the compressed cache, the candidate row it keeps,
    // or -1 for the silence embedding.
    std::vector<int> keptCandidates(std::span<const float> predictions, int n) const;

    Nemotron3Config config_;
    std::vector<float> silenceEmbedding_;
};

}  // namespace vocalith
