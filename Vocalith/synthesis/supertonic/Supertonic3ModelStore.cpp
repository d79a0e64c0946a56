/*
 * Loads the Supertonic-3 models and hands out shared pointers to them. loadIfNeeded() gets the
 * folder from the downloader, decodes the configuration, then fills one slot per model; the
 * look-ups read those slots and throw notInitialized while a slot is empty. Two mutexes split the
 * work: loadMutex_ lets one load run at a time, and mutex_ guards the slots, the folder and the
 * configuration. Where both are taken, loadMutex_ comes first.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3ModelStore.h"

#include <chrono>
#include <exception>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3ResourceDownloader.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
namespace Names = ModelNames::Supertonic3;

namespace {

MLModelConfiguration configurationWith(MLComputeUnits units) {
    MLModelConfiguration configuration;
    configuration.computeUnits = units;
    return configuration;
}

}  // namespace

Supertonic3ModelStore::Supertonic3ModelStore(std::optional<fs::path> directory, MLComputeUnits computeUnits,
                                             Supertonic3VectorEstimator vectorEstimator)
    : logger_("Supertonic3ModelStore"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      veOption_(vectorEstimator) {}

// Takes no lock and touches no guarded field, so loadIfNeeded() can call it with mutex_ free while
// vectorEstimator() calls it with mutex_ held. The path check comes first so that an absent bundle
// is reported apart from one that fails to load.
Supertonic3ModelStore::Model Supertonic3ModelStore::loadModel(const fs::path& folder, const std::string& name,
                                                              const MLModelConfiguration& configuration) const {
    const fs::path path = folder / name;
    if (!existsAt(path)) throw Supertonic3Error::modelFileNotFound(name);
    Model model;
    try {
        model = loadMLModel(path, configuration);
    } catch (...) {
        throw Supertonic3Error::corruptedModel(name, platform::errorFromException(std::current_exception())->description());
    }
    logger_.info("Loaded " + name);
    return model;
}

// Reads the slots without locking: the caller already holds mutex_, and one thread must not lock a
// std::mutex twice.
bool Supertonic3ModelStore::isLoaded() const {
    // The bucket kind counts as loaded with no estimator in memory, since its buckets come later
    // through vectorEstimator().
    const bool estimator = veOption_.kind() == Supertonic3VectorEstimator::Kind::aneBucketed || vectorEstimatorModel_;
    return textEncoderModel_ && durationPredictorModel_ && vocoderModel_ && estimator;
}

void Supertonic3ModelStore::loadIfNeeded() {
    std::lock_guard loading(loadMutex_);
    {
        std::lock_guard lock(mutex_);
        // Checked once loadMutex_ is held, so a caller that waited for another's load returns here
        // instead of starting again.
        if (isLoaded()) return;
    }
    // Look-ups may run while the files download.
    const fs::path folder = Supertonic3ResourceDownloader::ensureModels(directory_, veOption_.variantTag());
    {
        std::lock_guard lock(mutex_);
        // The folder is published before any model loads, so repoDir() and the bucket look-up work
        // even if a later step throws.
        repoDirectory_ = folder;
    }

    const fs::path configFile = folder / std::string(Names::configFile);
    // A missing or undecodable file is not an error: config_ keeps the value it had, which on a
    // first load is the defaults.
    if (existsAt(configFile)) {
        try {
            const Supertonic3Config decoded = Supertonic3Config::load(configFile);
            std::lock_guard lock(mutex_);
            config_ = decoded;
        } catch (...) {
            logger_.warning("Failed to decode tts.json (" + platform::errorFromException(std::current_exception())->description() +
                            "); using compile-time defaults");
        }
    }

    logger_.info("Loading Supertonic-3 CoreML models from " + folder.string() + "\u2026");
    const auto start = std::chrono::steady_clock::now();
    const MLModelConfiguration shared = configurationWith(computeUnits_);
    // A model kept from an earlier, interrupted load is not loaded again.
    const auto ensure = [&](Model Supertonic3ModelStore::*slot, const std::string& name,
                            const MLModelConfiguration& configuration) {
        {
            std::lock_guard lock(mutex_);
            if (this->*slot) return;
        }
        // The load runs outside mutex_, so models already present can be fetched meanwhile.
        // Leaving the lock between check and store cannot cause a double load, because
        // loadIfNeeded() still holds loadMutex_.
        Model model = loadModel(folder, name, configuration);
        std::lock_guard lock(mutex_);
        this->*slot = std::move(model);
    };
    ensure(&Supertonic3ModelStore::textEncoderModel_, std::string(Names::textEncoderFile), shared);
    ensure(&Supertonic3ModelStore::durationPredictorModel_, std::string(Names::durationPredictorFile), shared);
    ensure(&Supertonic3ModelStore::vocoderModel_, std::string(Names::vocoderFile), shared);
    switch (veOption_.kind()) {
        case Supertonic3VectorEstimator::Kind::dynamic: {
            // cpuOnly is kept; every other setting becomes cpuAndGPU, so this estimator may run on
            // other units than the models loaded with the shared configuration.
            const MLComputeUnits units =
                computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : MLComputeUnits::cpuAndGPU;
            ensure(&Supertonic3ModelStore::vectorEstimatorModel_,
                   Names::vectorEstimatorFileFor(veOption_.quantization()->rawValue(), std::nullopt),
                   configurationWith(units));
            break;
        }
        case Supertonic3VectorEstimator::Kind::fp16Dynamic:
            ensure(&Supertonic3ModelStore::vectorEstimatorModel_, std::string(Names::vectorEstimatorFile), shared);
            break;
        case Supertonic3VectorEstimator::Kind::aneBucketed:
            break;  // buckets load on first use
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    logger_.info("Supertonic-3 models loaded in " + fixedDecimalText(seconds, 2) + "s");
}

Supertonic3ModelStore::Model Supertonic3ModelStore::textEncoder() const {
    std::lock_guard lock(mutex_);
    // The pointer is copied under the lock, so a caller's model outlives an unload() that follows.
    if (!textEncoderModel_) throw Supertonic3Error::notInitialized();
    return textEncoderModel_;
}

Supertonic3ModelStore::Model Supertonic3ModelStore::durationPredictor() const {
    std::lock_guard lock(mutex_);
    if (!durationPredictorModel_) throw Supertonic3Error::notInitialized();
    return durationPredictorModel_;
}

Supertonic3ModelStore::Model Supertonic3ModelStore::vocoder() const {
    std::lock_guard lock(mutex_);
    if (!vocoderModel_) throw Supertonic3Error::notInitialized();
    return vocoderModel_;
}

std::pair<Supertonic3ModelStore::Model, std::int64_t> Supertonic3ModelStore::vectorEstimator(std::int64_t latentLength) {
    // Looked up, loaded and stored under one lock: two chunks needing a new bucket load it once.
    std::lock_guard lock(mutex_);
    if (veOption_.kind() != Supertonic3VectorEstimator::Kind::aneBucketed) {
        if (!vectorEstimatorModel_) throw Supertonic3Error::notInitialized();
        return {vectorEstimatorModel_, latentLength};
    }
    std::int64_t bucket = -1;
    // The first fit is the smallest only because the list ascends. With 128, 256 and 512, a length
    // of 128 gives 128, 130 gives 256, and 513 finds none and throws below.
    for (int size : Names::aneBuckets) {
        if (latentLength <= size) {
            bucket = size;
            break;
        }
    }
    if (bucket < 0) {
        throw Supertonic3Error::inferenceFailed(
            "vector_estimator", "latent length " + std::to_string(latentLength) + " exceeds largest ANE bucket " +
                                    std::to_string(Names::aneBuckets.back()) + "; use a dynamic VectorEstimator");
    }
    if (const auto it = bucketModels_.find(bucket); it != bucketModels_.end()) return {it->second, bucket};
    // Set by loadIfNeeded() and kept by unload(): a bucket asked for before the first load throws,
    // while one asked for after unload() is loaded again from the same folder.
    if (!repoDirectory_) throw Supertonic3Error::notInitialized();
    const MLComputeUnits units =
        computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : MLComputeUnits::cpuAndNeuralEngine;
    // mutex_ stays held during this load, so the other look-ups wait until it ends.
    Model model = loadModel(*repoDirectory_,
                            Names::vectorEstimatorFileFor(veOption_.quantization()->rawValue(), static_cast<int>(bucket)),
                            configurationWith(units));
    // Reached only if the load succeeded, so a failed bucket leaves no entry and the next request
    // tries again.
    bucketModels_[bucket] = model;
    return {model, bucket};
}

fs::path Supertonic3ModelStore::repoDir() const {
    std::lock_guard lock(mutex_);
    if (!repoDirectory_) throw Supertonic3Error::notInitialized();
    return *repoDirectory_;
}

fs::path Supertonic3ModelStore::unicodeIndexerURL() const { return repoDir() / std::string(Names::unicodeIndexerFile); }

std::optional<fs::path> Supertonic3ModelStore::repoDirectory() const {
    std::lock_guard lock(mutex_);
    return repoDirectory_;
}

Supertonic3Config Supertonic3ModelStore::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

// The text encoder, duration predictor and vocoder look-ups throw notInitialized after this, until
// loadIfNeeded() fills the slots again.
void Supertonic3ModelStore::unload() {
    std::lock_guard lock(mutex_);
    textEncoderModel_.reset();
    durationPredictorModel_.reset();
    vectorEstimatorModel_.reset();
    bucketModels_.clear();
    vocoderModel_.reset();
}

}  // namespace vocalith
