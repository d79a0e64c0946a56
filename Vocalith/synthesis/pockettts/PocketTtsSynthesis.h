#pragma once
// The synthesizer's entry points: a text in one voice as a frame stream, or whole as WAV data with
// its samples. They read the model store from the calling thread's context, which the manager
// binds around each call.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsFrameStream.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"

namespace vocalith {
class PocketTtsModelStore;
}
namespace platform::ml {
class MLModel;
}

namespace vocalith::PocketTtsSynthesizer {

// The store bound on this thread, or null.
PocketTtsModelStore* modelStoreContext() noexcept;

// Binds `store` on this thread for its life; the previous binding comes back when it goes.
class ModelStoreContextGuard {
public:
    explicit ModelStoreContextGuard(PocketTtsModelStore* store) noexcept;
    ~ModelStoreContextGuard();
    ModelStoreContextGuard(const ModelStoreContextGuard&) = delete;
    ModelStoreContextGuard& operator=(const ModelStoreContextGuard&) = delete;

private:
    PocketTtsModelStore* previous_;
};

// The store of the context; PocketTTSError::processingFailed when none is bound.
PocketTtsModelStore& requireModelStoreContext();

// What a generator or session of the gpu and ane placements reads from the store, in the store's
// order of checks (modelNotFound for the first missing piece): the models and the conditioner's
// keys; then the prefill model read again when the store has one with keys; then the flow-LM and
// Mimi keys and the language root.
struct IoModels {
    std::shared_ptr<platform::ml::MLModel> condModel, condPrefillModel, stepModel, flowModel, mimiModel;
    bool useCondPrefill = false;
    PocketTtsLayerKeys condLayerKeys;
    std::optional<PocketTtsLayerKeys> condPrefillLayerKeys;
    PocketTtsLayerKeys flowlmLayerKeys;
    PocketTtsMimiKeys mimiKeys;
    std::filesystem::path languageRoot;
};
IoModels readIoModels(const PocketTtsModelStore& store);

// Moves what `readIoModels` read into a generator or a session (both keep the same members) and
// returns the language root.
template <class Target>
std::filesystem::path takeIoModels(Target& t, IoModels io) {
    t.condModel = std::move(io.condModel);
    t.condPrefillModel = std::move(io.condPrefillModel);
    t.useCondPrefill = io.useCondPrefill;
    t.stepModel = std::move(io.stepModel);
    t.flowModel = std::move(io.flowModel);
    t.mimiModel = std::move(io.mimiModel);
    t.condLayerKeys = std::move(io.condLayerKeys);
    t.condPrefillLayerKeys = std::move(io.condPrefillLayerKeys);
    t.flowlmLayerKeys = std::move(io.flowlmLayerKeys);
    t.mimiKeys = std::move(io.mimiKeys);
    return std::move(io.languageRoot);
}

// 8 bytes of the system's secure random source.
std::uint64_t randomSeed();

struct SynthesisResult {
    std::vector<std::uint8_t> audio;  // WAV: 16-bit PCM, mono, 24 kHz, peak-normalised
    std::vector<float> samples;       // the frames joined, after the optional filters
    std::int64_t frameCount = 0;
    std::optional<std::int64_t> eosStep;
    bool operator==(const SynthesisResult&) const = default;
};

PocketTtsFrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData, float temperature,
                                         std::optional<std::uint64_t> seed, std::int64_t maxTokensPerChunk,
                                         PocketTtsLanguage language);
PocketTtsFrameStream synthesizeStreaming(std::string_view text, std::shared_ptr<const PocketTtsVoiceData> voiceData,
                                         float temperature, std::optional<std::uint64_t> seed,
                                         std::int64_t maxTokensPerChunk, PocketTtsLanguage language);
PocketTtsFrameStream synthesizeStreaming(std::string_view text, const std::string& voice, float temperature,
                                         std::optional<std::uint64_t> seed, std::int64_t maxTokensPerChunk,
                                         PocketTtsLanguage language, std::stop_token stop = {});

// A stop of `stop` throws CancellationError and gives the stream up; no part of the audio returns.
SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss, std::int64_t maxTokensPerChunk,
                           PocketTtsLanguage language, std::stop_token stop = {});
SynthesisResult synthesize(std::string_view text, const std::string& voice, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss, std::int64_t maxTokensPerChunk,
                           PocketTtsLanguage language, std::stop_token stop = {});

}  // namespace vocalith::PocketTtsSynthesizer
