#pragma once
// The public entry of whole-recording speaker diarization. A manager gets its models once and
// then diarizes any number of recordings (a file, samples or a sample source): segmentation and
// embedding extraction run side by side on the thread pool, joined by a stream of chunks, then
// the clustering stage turns the prepared values into speaker segments.
//
// Not thread-safe: one caller at a time. Blocking calls take a stop token; stopping it cancels
// both preparation workers.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"
#include "Vocalith/diarization/offline/OfflineDiarizerModels.h"
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/foundation/AppLogger.h"
#include "platform/ml/MLModelConfiguration.h"

namespace platform {
class ThreadPool;
}

namespace vocalith {

class OfflineDiarizerManager {
public:
    // Chunks done and expected; called from the segmentation worker's thread.
    using ProgressCallback = std::function<void(int done, int expected)>;

    // `pool` runs the two preparation workers (the shared pool when none).
    explicit OfflineDiarizerManager(OfflineDiarizerConfig config, platform::ThreadPool* pool = nullptr);

    void initialize(OfflineDiarizerModels models);
    // Loads the models unless they are there (or `forceRedownload`); a failed load removes the
    // repository folder and loads once more, throwing the second error.
    void prepareModels(const std::optional<std::filesystem::path>& directory = std::nullopt,
                       const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                       bool forceRedownload = false);

    // Converts the file into a temporary sample file read window by window, removed again after success
    // and failure alike.
    DiarizationResult process(const std::filesystem::path& file, const ProgressCallback& progress = {},
                              std::stop_token stop = {});
    DiarizationResult process(std::vector<float> audio, const ProgressCallback& progress = {},
                              std::stop_token stop = {});
    DiarizationResult process(std::shared_ptr<AudioSampleSource> audioSource, double audioLoadingSeconds,
                              const ProgressCallback& progress = {}, std::stop_token stop = {});

    PreparedDiarization prepare(std::vector<float> audio, const ProgressCallback& progress = {},
                                std::stop_token stop = {});
    PreparedDiarization prepare(std::shared_ptr<AudioSampleSource> audioSource, double audioLoadingSeconds,
                                const ProgressCallback& progress = {}, std::stop_token stop = {});
    DiarizationResult cluster(const PreparedDiarization& prepared) const;

    const OfflineDiarizerConfig& config() const noexcept { return config_; }
    const std::optional<OfflineDiarizerModels>& models() const noexcept { return models_; }

    // Removes "speaker-diarization" under `directory`; a missing folder is no error.
    static void removeRepositoryFolder(const std::filesystem::path& directory);

private:
    void prewarmModels() const;

    AppLogger logger_;
    OfflineDiarizerConfig config_;
    std::optional<OfflineDiarizerModels> models_;
    platform::ThreadPool* pool_;
};

}  // namespace vocalith
