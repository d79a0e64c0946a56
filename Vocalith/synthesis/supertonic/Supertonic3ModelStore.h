#pragma once
// Holds the loaded Supertonic-3 models: text encoder, duration predictor, vocoder and, by the
// vector-estimator choice, one dynamic estimator or the bucket estimators (128, 256, 512 frames)
// loaded as chunks first need them; and the configuration read from "tts.json". Operations run
// one at a time; a load waits for its download without blocking look-ups.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Config.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class Supertonic3ModelStore {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    Supertonic3ModelStore(std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits,
                          Supertonic3VectorEstimator vectorEstimator);

    // Downloads what is missing, reads "tts.json" and loads every model the estimator choice needs
    // at once. Models loaded before a failure stay; the store counts as loaded only when every one
    // is there, so the next call loads the rest.
    void loadIfNeeded();

    // The loaded model, or Supertonic3Error::notInitialized.
    Model textEncoder() const;
    Model durationPredictor() const;
    Model vocoder() const;

    // The estimator for a latent of `latentLength` frames and the length to pad the latent to: the
    // smallest bucket that holds it (loaded on first use), or the length itself for a dynamic one.
    std::pair<Model, std::int64_t> vectorEstimator(std::int64_t latentLength);

    std::filesystem::path repoDir() const;
    std::filesystem::path unicodeIndexerURL() const;
    Supertonic3Config config() const;
    std::optional<std::filesystem::path> repoDirectory() const;

    // Drops every model; the folder and the configuration stay.
    void unload();

    platform::ml::MLComputeUnits computeUnits() const noexcept { return computeUnits_; }
    Supertonic3VectorEstimator vectorEstimatorOption() const noexcept { return veOption_; }

    // One bundle of `folder`: modelFileNotFound when it is absent, corruptedModel when it does not load.
    Model loadModel(const std::filesystem::path& folder, const std::string& name,
                    const platform::ml::MLModelConfiguration& configuration) const;

private:
    bool isLoaded() const;  // under mutex_

    AppLogger logger_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    const Supertonic3VectorEstimator veOption_;
    std::mutex loadMutex_;     // one loadIfNeeded() at a time
    mutable std::mutex mutex_; // the fields below
    std::optional<std::filesystem::path> repoDirectory_;
    Model textEncoderModel_;
    Model durationPredictorModel_;
    Model vocoderModel_;
    Model vectorEstimatorModel_;
    std::map<std::int64_t, Model> bucketModels_;
    Supertonic3Config config_ = Supertonic3Config::defaults();
};

}  // namespace vocalith
