#pragma once
// Turns the segmentation's per-chunk activity of local speakers, and the cluster of every
// (chunk, local speaker), into one speaker timeline: an overlap-add vote on a grid of frames,
// then runs of selected frames into post-processed speaker segments.
//
// Memory stays bounded for long recordings: votes are summed for one block of frames at a time,
// and only each frame's count and its few selected clusters are kept for the whole recording,
// never a frames × clusters grid.

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class OfflineReconstruction {
public:
    // Re-embeds the audio between two times (seconds); nothing when that fails.
    using ReembedFunction = std::function<std::optional<std::vector<float>>(double start, double end)>;

    // Frames whose votes are summed at once.
    static constexpr int kFrameBlock = 2048;

    explicit OfflineReconstruction(OfflineDiarizerConfig config);

    // `hardClusters`: per chunk, the cluster of each local speaker or kNoCluster. Row k of
    // `centroids` belongs to cluster k. Returns the segments sorted by start. Never throws.
    // Frames where speech is expected but no cluster received a vote belong to no speaker,
    // unless zero-vote re-embedding names one.
    std::vector<TimedSpeakerSegment> reconstruct(const SegmentationOutput& segmentation,
                                                 const std::vector<std::vector<int>>& hardClusters,
                                                 const std::vector<std::vector<double>>& centroids,
                                                 const ReembedFunction& reembed = {}) const;

    // Frame ranges [start, end) where exactly one speaker is expected but no cluster got a vote,
    // lasting at least `minDurationSeconds`.
    static std::vector<std::pair<int, int>> zeroVoteSpans(std::span<const int> count, const std::vector<bool>& voted,
                                                          double frameDuration, double minDurationSeconds);

    // The first centroid of strictly greatest cosine, with every centroid's cosine; nothing for an
    // empty or non-finite embedding, no centroids, a length mismatch or a zero vector.
    static std::optional<std::pair<int, std::vector<double>>> bestCentroidByCosine(
        const std::vector<double>& embedding, const std::vector<std::vector<double>>& centroids);

    const OfflineDiarizerConfig& config() const noexcept { return config_; }

private:
    OfflineDiarizerConfig config_;
    AppLogger logger_;
};

// Scales to unit Euclidean length (a zero vector stays zero); an empty vector stays empty.
std::vector<float> l2Normalize(const std::vector<float>& values);
// ln Σ exp(x), computed stably; negative infinity for an empty vector.
float logSumExp(const std::vector<float>& values);

}  // namespace vocalith
