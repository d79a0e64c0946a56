#pragma once
// The FSMN voice activity detector: a preprocessor model turns the waveform into 10 ms feature
// frames, a scorer model scores every frame, and a sliding-window vote turns the scores into
// speech segments in milliseconds. Recordings are scored in long windows that overlap by two
// frames.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct FsmnVadSegment {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool operator==(const FsmnVadSegment&) const = default;
};

struct FsmnVadModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> scorer;

    static bool modelsExist(const std::filesystem::path& folder);
    // The repository's folder in the models cache, fetched unless complete (with `force`, removed
    // and fetched again).
    static std::filesystem::path download(bool force = false, const DownloadProgressHandler& progressHandler = {});
    static FsmnVadModels load(const std::filesystem::path& from);
    static FsmnVadModels downloadAndLoad(const DownloadProgressHandler& progressHandler = {});
    // `name`.mlmodelc, else `name`.mlpackage compiled; ASRError::processingFailed when neither exists.
    static std::shared_ptr<platform::ml::MLModel> loadModel(const std::string& name, const std::filesystem::path& in,
                                                            const platform::ml::MLModelConfiguration& configuration);
};

// Detections on one manager run one at a time.
class FsmnVadManager {
public:
    static constexpr std::int64_t windowSamples = 488320;
    static constexpr std::int64_t frameHop = 160;
    static constexpr std::int64_t overlapFrames = 2;
    static constexpr std::int64_t featureWidth = 400;

    explicit FsmnVadManager(FsmnVadModels models) : models_(std::move(models)) {}
    static FsmnVadManager load(const DownloadProgressHandler& progressHandler = {});

    std::vector<FsmnVadSegment> detect(std::span<const float> audio);
    std::vector<FsmnVadSegment> detect(const std::filesystem::path& audioFile);

    // One score per 10 ms of audio.
    std::vector<float> computeScores(std::span<const float> samples);
    static std::vector<FsmnVadSegment> segments(std::span<const float> scores);

private:
    std::vector<float> scoreWindow(std::span<const float> window);

    FsmnVadModels models_;
    std::mutex mutex_;
};

}  // namespace vocalith
