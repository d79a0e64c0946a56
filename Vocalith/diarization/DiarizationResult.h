#pragma once
// What a diarizer hands back: timed speaker segments and, optionally, a speaker database, the
// per-chunk embeddings and the time spent per stage. Shared by the offline and chunked diarizers.
// All four are immutable values.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/UUID.h"

namespace vocalith {

class TimedSpeakerSegment {
public:
    // The id is drawn fresh: two segments built from the same values differ.
    TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                        float endTimeSeconds, float qualityScore);

    const platform::UUID& id() const noexcept { return id_; }
    const std::string& speakerId() const noexcept { return speakerId_; }
    const std::vector<float>& embedding() const noexcept { return embedding_; }
    float startTimeSeconds() const noexcept { return startTimeSeconds_; }
    float endTimeSeconds() const noexcept { return endTimeSeconds_; }
    float qualityScore() const noexcept { return qualityScore_; }
    // Not clamped: an end before the start gives a negative duration.
    float durationSeconds() const noexcept { return endTimeSeconds_ - startTimeSeconds_; }

private:
    platform::UUID id_;
    std::string speakerId_;
    std::vector<float> embedding_;
    float startTimeSeconds_;
    float endTimeSeconds_;
    float qualityScore_;
};

class ChunkEmbedding {
public:
    ChunkEmbedding(std::string speakerId, int chunkIndex, int speakerIndex, double startTimeSeconds,
                   double endTimeSeconds, std::vector<float> embedding256, std::vector<double> rho128);

    const std::string& speakerId() const noexcept { return speakerId_; }
    int chunkIndex() const noexcept { return chunkIndex_; }
    int speakerIndex() const noexcept { return speakerIndex_; }
    double startTimeSeconds() const noexcept { return startTimeSeconds_; }
    double endTimeSeconds() const noexcept { return endTimeSeconds_; }
    const std::vector<float>& embedding256() const noexcept { return embedding256_; }
    const std::vector<double>& rho128() const noexcept { return rho128_; }

    bool operator==(const ChunkEmbedding&) const = default;

    // One object with the seven keys in field order. Non-finite numbers cannot be written.
    nlohmann::ordered_json toJson() const;
    // Requires all seven keys with values of the right kind; throws nlohmann::json::exception.
    static ChunkEmbedding fromJson(const nlohmann::json& json);

private:
    std::string speakerId_;
    int chunkIndex_;
    int speakerIndex_;
    double startTimeSeconds_;
    double endTimeSeconds_;
    std::vector<float> embedding256_;
    std::vector<double> rho128_;
};

class PipelineTimings {
public:
    // The names of the six stages, in table order, as stagePercentages and bottleneckStage use them.
    static const std::vector<std::string>& stageNames();

    PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds, double segmentationSeconds,
                    double embeddingExtractionSeconds, double speakerClusteringSeconds,
                    double postProcessingSeconds);

    double modelCompilationSeconds() const noexcept { return modelCompilationSeconds_; }
    double audioLoadingSeconds() const noexcept { return audioLoadingSeconds_; }
    double segmentationSeconds() const noexcept { return segmentationSeconds_; }
    double embeddingExtractionSeconds() const noexcept { return embeddingExtractionSeconds_; }
    double speakerClusteringSeconds() const noexcept { return speakerClusteringSeconds_; }
    double postProcessingSeconds() const noexcept { return postProcessingSeconds_; }
    // Stored at construction (or as decoded, which may differ from the stage sums).
    double totalInferenceSeconds() const noexcept { return totalInferenceSeconds_; }
    double totalProcessingSeconds() const noexcept { return totalProcessingSeconds_; }

    // Each stage's share of the total in percent; empty when the total is not above 0.
    std::map<std::string, double> stagePercentages() const;
    // The stage with the most seconds; ties keep the earlier stage, a NaN never wins.
    std::string bottleneckStage() const;

    bool operator==(const PipelineTimings&) const = default;

    // One object with the eight keys in field order. Non-finite numbers cannot be written.
    nlohmann::ordered_json toJson() const;
    // Requires all eight keys; the totals are taken as stored. Throws nlohmann::json::exception.
    static PipelineTimings fromJson(const nlohmann::json& json);

private:
    PipelineTimings() = default;
    double stageSeconds(std::size_t index) const noexcept;

    double modelCompilationSeconds_ = 0;
    double audioLoadingSeconds_ = 0;
    double segmentationSeconds_ = 0;
    double embeddingExtractionSeconds_ = 0;
    double speakerClusteringSeconds_ = 0;
    double postProcessingSeconds_ = 0;
    double totalInferenceSeconds_ = 0;
    double totalProcessingSeconds_ = 0;
};

class DiarizationResult {
public:
    DiarizationResult(std::vector<TimedSpeakerSegment> segments,
                      std::optional<std::map<std::string, std::vector<float>>> speakerDatabase = std::nullopt,
                      std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings = std::nullopt,
                      std::optional<PipelineTimings> timings = std::nullopt);

    const std::vector<TimedSpeakerSegment>& segments() const noexcept { return segments_; }
    const std::optional<std::map<std::string, std::vector<float>>>& speakerDatabase() const noexcept {
        return speakerDatabase_;
    }
    const std::optional<std::vector<ChunkEmbedding>>& chunkEmbeddings() const noexcept { return chunkEmbeddings_; }
    const std::optional<PipelineTimings>& timings() const noexcept { return timings_; }

private:
    std::vector<TimedSpeakerSegment> segments_;
    std::optional<std::map<std::string, std::vector<float>>> speakerDatabase_;
    std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings_;
    std::optional<PipelineTimings> timings_;
};

}  // namespace vocalith
