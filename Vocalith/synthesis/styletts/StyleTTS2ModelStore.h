#pragma once
// Holds the eight StyleTTS2 models and the token-bucket BERT encoders and samplers loaded so far.
// Operations run one at a time; downloads (the default models' and a bucket's) run outside the
// store's lock, so other operations may run meanwhile.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class StyleTTS2ModelStore {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    StyleTTS2ModelStore(std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits);

    // Ensures the default bundles on disk and loads every one not yet loaded. Models loaded before
    // a failure stay; the store counts as loaded only with all eight, so the next call loads the rest.
    void loadIfNeeded();

    // The loaded model, or StyleTTS2Error::notInitialized.
    Model textEncoder() const;
    Model bert() const;
    Model refEncoder() const;
    Model fusedDiffusionSampler() const;
    Model durationPredictor() const;
    Model fusedF0nHarSource() const;
    Model decoderPre() const;
    Model decoderUpsample() const;

    // The default model up to 57 tokens, else the bucket model of the smallest bucket that holds
    // the count (fetched and loaded on first use).
    Model bert(std::int64_t tokenCount);
    Model sampler(std::int64_t tokenCount);

    // The smallest bucket size holding `tokenCount`, or noBucketAvailable.
    static std::int64_t resolveBucket(std::int64_t tokenCount);

    std::filesystem::path repoDir() const;
    // Drops every model; the repository folder stays known.
    void unload();

    platform::ml::MLComputeUnits computeUnits() const noexcept { return computeUnits_; }

private:
    enum Slot { textEncoderSlot, bertSlot, refEncoderSlot, samplerSlot, durationSlot, f0nSlot, decoderPreSlot,
                decoderUpsampleSlot, slotCount };
    bool complete() const;  // with the lock held
    Model fixed(Slot slot) const;
    Model bucketModel(std::int64_t tokenCount, bool isBert);
    Model loadBundle(const std::string& name, platform::ml::MLComputeUnits units) const;

    AppLogger logger_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    mutable std::mutex mutex_;
    Model models_[slotCount];
    std::map<std::int64_t, Model> bucketBertModels_;
    std::map<std::int64_t, Model> bucketSamplerModels_;
    std::optional<std::filesystem::path> repoDirectory_;
};

}  // namespace vocalith
