#pragma once
// The recurrent voice activity detector: tells, per 4096-sample chunk of 16 kHz mono audio, how
// likely the chunk holds speech, carrying the model's state and the last 64 samples from chunk to
// chunk. Turns the per-chunk results into speech segments and drives streaming speech events.
//
// Calls into one manager are serialised by its lock, which is what makes the reuse of its pooled
// input arrays safe; the state of a stream travels with the caller's calls.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "Vocalith/voice/vad/VadTypes.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class VadManager {
public:
    static constexpr int sampleRate = 16000;
    static constexpr std::int64_t chunkSize = 4096;

    // Downloads (when needed) and loads the model under `modelDirectory` + "Models", by default
    // the package's models root; failures pass after the cache's recovery.
    explicit VadManager(const VadConfig& config = {}, const DownloadProgressHandler& progressHandler = {});
    VadManager(const VadConfig& config, const std::filesystem::path& modelDirectory,
               const DownloadProgressHandler& progressHandler = {});
    // An already loaded model; never downloads.
    VadManager(const VadConfig& config, std::shared_ptr<platform::ml::MLModel> vadModel);

    bool isAvailable() const;
    const VadConfig& currentConfig() const noexcept { return config_; }
    const VadConfig& config() const noexcept { return config_; }

    std::vector<VadResult> process(std::span<const float> samples);
    std::vector<VadResult> process(const std::filesystem::path& audioFile);
    std::vector<VadResult> process(const platform::media::PCMBuffer& buffer);

    std::vector<VadResult> processAudioSamples(std::span<const float> samples);
    VadResult processChunk(std::span<const float> chunk, const std::optional<VadState>& inputState = std::nullopt);

    // Speech segments of a whole recording.
    std::vector<VadSegment> segmentSpeech(std::span<const float> samples, const VadSegmentationConfig& config = {});
    std::vector<VadSegment> segmentSpeech(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                          const VadSegmentationConfig& config = {}) const;
    std::vector<std::vector<float>> segmentSpeechAudio(std::span<const float> samples,
                                                       const VadSegmentationConfig& config = {});

    // Streaming speech events.
    static VadStreamState makeStreamState() { return VadStreamState::initial(); }
    VadStreamResult processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                          const VadSegmentationConfig& config = {}, bool returnSeconds = false,
                                          int timeResolution = 1);

    // The output named exactly like a candidate, else the first whose lower-cased name contains a
    // lower-cased candidate; only multi-arrays count.
    static std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(const platform::ml::MLFeatureProvider& from,
                                                                        const std::vector<std::string>& names);

private:
    void loadModel(const std::optional<std::filesystem::path>& modelDirectory,
                   const DownloadProgressHandler& progressHandler);
    std::vector<VadResult> chunkLoop(std::span<const float> samples);
    VadResult chunkLocked(std::span<const float> chunk, const std::optional<VadState>& inputState);
    struct ModelOutput {
        float probability;
        std::vector<float> hidden, cell;
    };
    ModelOutput runModel(std::span<const float> chunk, const VadState& state);

    AppLogger logger_{"VadManager"};
    VadConfig config_;
    AudioConverter audioConverter_;
    ANEMemoryOptimizer memoryOptimizer_;
    std::shared_ptr<platform::ml::MLModel> vadModel_;
    mutable std::mutex mutex_;
};

}  // namespace vocalith
