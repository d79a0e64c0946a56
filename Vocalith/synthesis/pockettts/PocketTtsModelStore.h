#pragma once
// Everything one PocketTTS configuration loads from disk: the language pack's models, their tensor
// names, the constants, stock voices, the Mimi encoder for voice cloning and the speaker
// projection. Calls are serialised; the store's lock is never held across a download or a model
// load, and concurrent first loads share one load. The models, keys and constants of a load are
// installed together once all of them have loaded, so a failure leaves nothing half-loaded.

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsComputeUnits.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "Vocalith/registry/PocketTtsPrecision.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith {

// The two functions of the multifunction state model.
struct PocketTtsStateModels {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> generate;
};

class PocketTtsModelStore {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    PocketTtsModelStore(PocketTtsLanguage language, std::optional<std::filesystem::path> directory,
                        PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                        PocketTtsComputeUnits computeUnits = {});
    PocketTtsModelStore(const PocketTtsModelStore&) = delete;
    PocketTtsModelStore& operator=(const PocketTtsModelStore&) = delete;

    void loadIfNeeded(std::stop_token stop = {});
    // The state pipeline of `repoDir` (models and the Mimi decoder with its keys), installed together.
    void loadStatePipeline(const std::filesystem::path& repoDir);

    Model condStep() const;
    Model condPrefill() const;
    bool hasCondPrefill() const;
    Model flowlmStep() const;
    Model flowDecoder() const;
    Model mimiDecoder() const;
    const PocketTtsConstantsBundle& constants() const;
    // The same bundle, shared with the syntheses that outlive a call.
    std::shared_ptr<const PocketTtsConstantsBundle> constantsBundle() const;
    std::filesystem::path repoDir() const;
    PocketTtsStateModels stateModels() const;
    PocketTtsLayerKeys condStepLayerKeys() const;
    PocketTtsLayerKeys flowlmStepLayerKeys() const;
    PocketTtsMimiKeys mimiDecoderKeys() const;
    // Read as optionals by the synthesis side.
    std::optional<PocketTtsLayerKeys> condPrefillLayerKeys() const;
    Model condPrefillModel() const;
    std::optional<PocketTtsStateModels> stateModelsStore() const;
    Model mimiDecoderModel() const;
    std::optional<PocketTtsMimiKeys> mimiDecoderKeysCache() const;
    std::optional<std::filesystem::path> languageRootDirectory() const;

    PocketTtsVoiceData voiceData(const std::string& voice, std::stop_token stop = {});
    // The same voice as the store holds it: a voice cache runs to megabytes a layer, and a
    // synthesis or session that only reads it shares it rather than copying it.
    std::shared_ptr<const PocketTtsVoiceData> sharedVoiceData(const std::string& voice, std::stop_token stop = {});
    // The cache a voice the store holds is conditioned into, one per voice and cache layout, kept
    // for the store's life so that each synthesis in that voice starts from it (a 24-layer cache
    // runs to 96 MB). Any other voice data gets a cache of its own, which only the caller holds.
    std::shared_ptr<PocketTtsSynthesizer::SharedVoiceKVCache> voiceKVCache(
        const std::shared_ptr<const PocketTtsVoiceData>& voice, std::int64_t layers, bool separateValueCaches);

    void loadMimiEncoderIfNeeded(std::stop_token stop = {});
    Model mimiEncoder() const;
    bool mimiEncoderIsPackLocal() const;
    bool isMimiEncoderAvailable() const;

    // A cloned voice through the loaded encoder; the projection only for the shared encoder.
    PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile);
    PocketTtsVoiceData cloneVoice(std::span<const float> samples);

    std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjection();
    std::optional<std::vector<float>> loadProjectionFile(const std::filesystem::path& file,
                                                         std::int64_t expectedCount) const;

    PocketTtsLanguage language() const noexcept { return language_; }
    PocketTtsPrecision precision() const noexcept { return precision_; }
    PocketTtsModelPlacement placement() const noexcept { return placement_; }
    const PocketTtsComputeUnits& computeUnits() const noexcept { return computeUnits_; }

private:
    struct Loaded;
    Loaded loadModels(const std::filesystem::path& root) const;
    Loaded loadStateModels(const std::filesystem::path& root) const;
    void install(Loaded loaded);

    mutable std::mutex mutex_;
    std::optional<std::shared_future<void>> loading_;
    Model condStepModel_, condPrefillModel_, flowlmStepModel_, flowDecoderModel_, mimiDecoderModel_, mimiEncoderModel_;
    bool mimiEncoderIsPackLocal_ = false;
    std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjectionCache_;
    std::optional<PocketTtsStateModels> stateModelsStore_;
    std::shared_ptr<const PocketTtsConstantsBundle> constantsBundle_;
    std::map<std::string, std::shared_ptr<const PocketTtsVoiceData>> voiceCache_;
    // By voice name and layout; the voice data the cache was made from comes with it.
    struct VoiceKVCache {
        std::shared_ptr<const PocketTtsVoiceData> voice;
        std::shared_ptr<PocketTtsSynthesizer::SharedVoiceKVCache> cache;
    };
    std::map<std::tuple<std::string, std::int64_t, bool>, VoiceKVCache> voiceKVCaches_;
    std::optional<std::filesystem::path> languageRootDirectory_;
    std::optional<PocketTtsLayerKeys> condLayerKeys_, condPrefillLayerKeys_, flowlmLayerKeys_;
    std::optional<PocketTtsMimiKeys> mimiDecoderKeysCache_;
    const std::optional<std::filesystem::path> directory_;
    const PocketTtsLanguage language_;
    const PocketTtsPrecision precision_;
    const PocketTtsModelPlacement placement_;
    const PocketTtsComputeUnits computeUnits_;
};

}  // namespace vocalith
