#pragma once
// The synthesizer's entry points: a text in one voice as a frame stream, or whole as WAV data with
// its samples. They read the model store from the calling thread's context, which the manager
// binds around each call.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/pockettts/PocketTtsFrameStream.h"
#include "Vocalith/pockettts/PocketTtsLanguage.h"

namespace vocalith {
class PocketTtsModelStore;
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
