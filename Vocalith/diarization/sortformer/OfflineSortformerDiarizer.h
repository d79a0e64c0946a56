#pragma once
// Who speaks when in a whole recording with the whole-file Sortformer model: log-mel frames run
// through overlapping windows of 3,072 frames; each window's speaker order is matched to the
// speakers found so far over the overlap (the best of the N! permutations) and the windows are
// stitched into one frame-by-speaker list, which a new timeline turns into segments. Nothing is
// kept between calls. One mutex guards the installed models and is held for a whole recording.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/timeline/DiarizerTimeline.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct OfflineSortformerConfig {
    using ModelPrecision = ModelNames::Sortformer::ModelPrecision;

    static constexpr int windowOutputFrames = 384;
    static constexpr int subsamplingFactor = 8;
    static constexpr int numSpeakers = 4;
    static constexpr int melFeatures = 128;
    static constexpr int sampleRate = 16000;
    static constexpr int melWindow = 400;
    static constexpr int melStride = 160;

    OfflineSortformerConfig(ModelPrecision precision, int overlapOutputFrames)
        : precision(precision), overlapOutputFrames(overlapOutputFrames) {}
    static const OfflineSortformerConfig offlineV2_1;

    ModelPrecision precision;
    int overlapOutputFrames;

    float frameDurationSeconds() const noexcept {
        return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) / static_cast<float>(sampleRate);
    }
    int windowMelFrames() const noexcept { return windowOutputFrames * subsamplingFactor; }
    bool operator==(const OfflineSortformerConfig&) const = default;
};

inline const OfflineSortformerConfig OfflineSortformerConfig::offlineV2_1{
    OfflineSortformerConfig::ModelPrecision::fp16, 100};

// The whole-file model with its two input arrays (made once, rewritten by every window). No lock:
// calls on one set or its copies must not overlap.
struct OfflineSortformerModels {
    // Throws DiarizerError::memoryAllocationFailed.
    OfflineSortformerModels(const OfflineSortformerConfig& config, std::shared_ptr<platform::ml::MLModel> main,
                            double compilationDuration);

    // A compiled folder is loaded as it is; anything else is compiled first (the copy removed once loaded).
    static OfflineSortformerModels load(const OfflineSortformerConfig& config, const std::filesystem::path& modelPath,
                                        platform::ml::MLComputeUnits computeUnits);
    static OfflineSortformerModels loadFromHuggingFace(const OfflineSortformerConfig& config,
                                                       const std::optional<std::filesystem::path>& cacheDirectory,
                                                       platform::ml::MLComputeUnits computeUnits,
                                                       const DownloadProgressHandler& progressHandler = {});

    // One window: `melTimeMajor` holds at least min(windowMelFrames, validMelFrames) frames,
    // frame after frame; returns every value of "speaker_preds".
    std::vector<float> runOffline(std::span<const float> melTimeMajor, int validMelFrames) const;

    std::shared_ptr<platform::ml::MLModel> mainModel;
    double compilationDuration = 0;
    OfflineSortformerConfig config;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer;
    std::shared_ptr<platform::ml::MLMultiArray> melArray;        // [1, melFeatures, windowMelFrames], feature-major
    std::shared_ptr<platform::ml::MLMultiArray> melLengthArray;  // [1]
};

// Maps window speakers to stitched speakers (result[p(a)] = a) by the best total similarity over
// the overlap; the identity when nothing can be compared. `a` and `b`: frames × n values.
std::vector<int> bestSpeakerPermutation(std::span<const float> a, std::span<const float> b, int frames, int n);

class OfflineSortformerDiarizer {
public:
    explicit OfflineSortformerDiarizer(OfflineSortformerConfig config = OfflineSortformerConfig::offlineV2_1,
                                       std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
    OfflineSortformerDiarizer(const OfflineSortformerDiarizer&) = delete;
    OfflineSortformerDiarizer& operator=(const OfflineSortformerDiarizer&) = delete;

    bool isAvailable() const;
    const OfflineSortformerConfig& config() const noexcept { return config_; }
    const DiarizerTimelineConfig& timelineConfig() const noexcept { return timelineConfig_; }

    void initialize(const std::filesystem::path& modelPath, platform::ml::MLComputeUnits computeUnits);
    void initializeFromHuggingFace(platform::ml::MLComputeUnits computeUnits,
                                   const DownloadProgressHandler& progressHandler = {},
                                   const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt);
    void initialize(OfflineSortformerModels models);

    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                      std::optional<double> sourceSampleRate = std::nullopt,
                                                      std::stop_token stop = {});
    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile, std::stop_token stop = {});

private:
    std::shared_ptr<DiarizerTimeline> diarize(std::span<const float> samples, std::stop_token stop);

    AppLogger logger_{"OfflineSortformerDiarizer"};
    const OfflineSortformerConfig config_;
    const DiarizerTimelineConfig timelineConfig_;
    AudioMelSpectrogram melSpectrogram_;
    mutable std::mutex mutex_;
    std::optional<OfflineSortformerModels> models_;
};

}  // namespace vocalith
