#pragma once
// The values the offline diarizer passes from stage to stage. Shapes follow the segmentation
// model: a chunk is one window, F frames per chunk, S local speaker slots, C powerset classes,
// N timed embeddings, K clusters. Constructors do not check declared counts against the arrays;
// readers guard their own indexing.

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/diarization/offline/FrameTable.h"

namespace vocalith {

// Segmentation of the whole recording.
class SegmentationOutput {
public:
    SegmentationOutput(std::vector<FrameTable> logProbs, std::vector<FrameTable> speakerWeights, int numChunks,
                       int numFrames, int numSpeakers, std::vector<double> chunkOffsets, double frameDuration);
    // The same from any lists of tables, nested vectors among them: SegmentationOutput({}, weights, ...).
    template <class LogProbs = std::vector<FrameTable>, class Weights = std::vector<FrameTable>>
    SegmentationOutput(LogProbs&& logProbs, Weights&& speakerWeights, int numChunks, int numFrames, int numSpeakers,
                       std::vector<double> chunkOffsets, double frameDuration)
        : SegmentationOutput(tables(std::forward<LogProbs>(logProbs)), tables(std::forward<Weights>(speakerWeights)),
                             numChunks, numFrames, numSpeakers, std::move(chunkOffsets), frameDuration) {}

    const std::vector<FrameTable>& logProbs() const noexcept { return logProbs_; }             // chunks × F × C
    const std::vector<FrameTable>& speakerWeights() const noexcept { return speakerWeights_; }  // chunks × F × S
    int numChunks() const noexcept { return numChunks_; }
    int numFrames() const noexcept { return numFrames_; }
    int numSpeakers() const noexcept { return numSpeakers_; }
    // Seconds from the start of the recording to each chunk's first sample.
    const std::vector<double>& chunkOffsets() const noexcept { return chunkOffsets_; }
    double frameDuration() const noexcept { return frameDuration_; }

private:
    template <class List>
    static std::vector<FrameTable> tables(List&& list) {
        if constexpr (std::is_same_v<std::decay_t<List>, std::vector<FrameTable>>) {
            return std::forward<List>(list);
        } else {
            return std::vector<FrameTable>(list.begin(), list.end());
        }
    }

    std::vector<FrameTable> logProbs_;
    std::vector<FrameTable> speakerWeights_;
    int numChunks_;
    int numFrames_;
    int numSpeakers_;
    std::vector<double> chunkOffsets_;
    double frameDuration_;
};

// Segmentation of one window, handed on while segmentation runs.
class SegmentationChunk {
public:
    SegmentationChunk(int chunkIndex, double chunkOffsetSeconds, double frameDuration, FrameTable logProbs,
                      FrameTable speakerWeights);

    int chunkIndex() const noexcept { return chunkIndex_; }
    double chunkOffsetSeconds() const noexcept { return chunkOffsetSeconds_; }
    double frameDuration() const noexcept { return frameDuration_; }
    const FrameTable& logProbs() const noexcept { return logProbs_; }              // F × C
    const FrameTable& speakerWeights() const noexcept { return speakerWeights_; }  // F × S

private:
    int chunkIndex_;
    double chunkOffsetSeconds_;
    double frameDuration_;
    FrameTable logProbs_;
    FrameTable speakerWeights_;
};

// One speaker embedding of one local slot of a chunk, with its place in time.
class TimedEmbedding {
public:
    TimedEmbedding(int chunkIndex, int speakerIndex, int startFrame, int endFrame, std::vector<float> frameWeights,
                   double startTime, double endTime, std::vector<float> embedding256, std::vector<double> rho128);

    // Places an embedding by its mask: the first and last frames whose weight exceeds 0.001
    // (frame 0 for both when none does), their times from the chunk offset and frame duration.
    static TimedEmbedding fromMask(int chunkIndex, int speakerIndex, std::vector<float> frameWeights,
                                   double chunkOffsetSeconds, double frameDuration, std::vector<float> embedding256,
                                   std::vector<double> rho128);

    int chunkIndex() const noexcept { return chunkIndex_; }
    int speakerIndex() const noexcept { return speakerIndex_; }
    int startFrame() const noexcept { return startFrame_; }
    int endFrame() const noexcept { return endFrame_; }  // inclusive
    const std::vector<float>& frameWeights() const noexcept { return frameWeights_; }
    double startTime() const noexcept { return startTime_; }
    double endTime() const noexcept { return endTime_; }
    const std::vector<float>& embedding256() const noexcept { return embedding256_; }
    const std::vector<double>& rho128() const noexcept { return rho128_; }

private:
    int chunkIndex_;
    int speakerIndex_;
    int startFrame_;
    int endFrame_;
    std::vector<float> frameWeights_;
    double startTime_;
    double endTime_;
    std::vector<float> embedding256_;
    std::vector<double> rho128_;
};

// The clustering outcome; n clustered embeddings.
class VBxOutput {
public:
    static constexpr double activeClusterEpsilon = 1e-7;

    VBxOutput(std::vector<std::vector<double>> gamma, std::vector<double> pi, std::vector<std::vector<int>> hardClusters,
              std::vector<std::vector<double>> centroids, int numClusters, std::vector<double> elbos,
              bool wasAdjusted = false, std::optional<int> originalClusterCount = std::nullopt);

    const std::vector<std::vector<double>>& gamma() const noexcept { return gamma_; }  // n × K; empty without VBx
    const std::vector<double>& pi() const noexcept { return pi_; }                    // K; empty without VBx
    const std::vector<std::vector<int>>& hardClusters() const noexcept { return hardClusters_; }  // one row of n
    const std::vector<std::vector<double>>& centroids() const noexcept { return centroids_; }
    int numClusters() const noexcept { return numClusters_; }
    const std::vector<double>& elbos() const noexcept { return elbos_; }
    bool wasAdjusted() const noexcept { return wasAdjusted_; }
    void setWasAdjusted(bool value) noexcept { wasAdjusted_ = value; }
    const std::optional<int>& originalClusterCount() const noexcept { return originalClusterCount_; }
    void setOriginalClusterCount(std::optional<int> value) noexcept { originalClusterCount_ = value; }

    // Clusters whose weight exceeds activeClusterEpsilon; numClusters when pi is empty.
    int activeClusterCount() const noexcept;
    // Distinct best clusters over the non-empty gamma rows (first index on ties);
    // activeClusterCount when no row is non-empty.
    int assignedClusterCount() const;

private:
    std::vector<std::vector<double>> gamma_;
    std::vector<double> pi_;
    std::vector<std::vector<int>> hardClusters_;
    std::vector<std::vector<double>> centroids_;
    int numClusters_;
    std::vector<double> elbos_;
    bool wasAdjusted_;
    std::optional<int> originalClusterCount_;
};

// What preparation hands to clustering.
class PreparedDiarization {
public:
    PreparedDiarization(std::shared_ptr<AudioSampleSource> audioSource, SegmentationOutput segmentation,
                        std::vector<TimedEmbedding> timedEmbeddings, double audioLoadingSeconds,
                        double segmentationSeconds, double embeddingExtractionSeconds, double prepareWallSeconds);

    // Kept so that clustering can re-embed spans.
    const std::shared_ptr<AudioSampleSource>& audioSource() const noexcept { return audioSource_; }
    const SegmentationOutput& segmentation() const noexcept { return segmentation_; }
    const std::vector<TimedEmbedding>& timedEmbeddings() const noexcept { return timedEmbeddings_; }
    double audioLoadingSeconds() const noexcept { return audioLoadingSeconds_; }
    double segmentationSeconds() const noexcept { return segmentationSeconds_; }
    double embeddingExtractionSeconds() const noexcept { return embeddingExtractionSeconds_; }
    double prepareWallSeconds() const noexcept { return prepareWallSeconds_; }
    int embeddingCount() const noexcept { return static_cast<int>(timedEmbeddings_.size()); }

private:
    std::shared_ptr<AudioSampleSource> audioSource_;
    SegmentationOutput segmentation_;
    std::vector<TimedEmbedding> timedEmbeddings_;
    double audioLoadingSeconds_;
    double segmentationSeconds_;
    double embeddingExtractionSeconds_;
    double prepareWallSeconds_;
};

}  // namespace vocalith
