#pragma once
// The Inflect models of one variant: the encoder, loaded with the store, and the eight frame-bucket
// synthesizers, each loaded on the first request that needs it. Operations run one at a time; the
// repository check and download of loadIfNeeded() run outside the store's lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/inflect/InflectVariant.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

namespace InflectResourceDownloader {

// The variant's repository folder below `directory` (else the synthesis models folder) with all
// nine bundles: found in place without network access, or the whole repository fetched.
// InflectError::downloadFailed when the fetch fails; the models folder's own error passes unchanged.
std::filesystem::path ensureModels(InflectVariant variant, const std::optional<std::filesystem::path>& directory,
                                   const DownloadProgressHandler& progressHandler = {});

}  // namespace InflectResourceDownloader

class InflectModelStore {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    InflectModelStore(InflectVariant variant, std::optional<std::filesystem::path> directory,
                      platform::ml::MLComputeUnits computeUnits);

    // Ensures the bundles on disk and loads the encoder unless it is loaded.
    void loadIfNeeded();
    // The loaded encoder, or InflectError::notInitialized.
    Model encoder() const;
    // The model of the smallest bucket holding `frames` frames, and that bucket; loaded on first use
    // from the remembered repository folder. durationOverflow above 2048 frames.
    std::pair<Model, std::int64_t> synthesizer(std::int64_t frames);
    // Drops every model; the repository folder stays known.
    void unload();
    // The bundle `name` in `folder`: modelFileNotFound when absent, corruptedModel when refused.
    Model loadModel(const std::filesystem::path& folder, const std::string& name) const;

    InflectVariant variant() const noexcept { return variant_; }
    platform::ml::MLComputeUnits computeUnits() const noexcept { return computeUnits_; }
    std::optional<std::filesystem::path> repoDirectory() const;

private:
    AppLogger logger_;
    const InflectVariant variant_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    mutable std::mutex mutex_;
    Model encoderModel_;
    std::map<std::int64_t, Model> bucketModels_;
    std::optional<std::filesystem::path> repoDirectory_;
};

}  // namespace vocalith
