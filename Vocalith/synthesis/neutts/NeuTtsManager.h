#pragma once
// The NeuTTS engine's entry: loads the model set once (from the synthesis model cache, downloading
// it when needed) and turns texts into 24 kHz audio, each request on a fresh synthesizer.
// Calls may come from any thread; overlapping first calls load the set once (HeldModelSet).

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ModelSet.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/synthesis/neutts/NeuTtsModels.h"
#include "Vocalith/synthesis/neutts/NeuTtsSynthesizer.h"

namespace vocalith {

class NeuTtsManager {
public:
    using Audio = SynthesizedAudio;

    NeuTtsManager() = default;
    NeuTtsManager(const NeuTtsManager&) = delete;
    NeuTtsManager& operator=(const NeuTtsManager&) = delete;

    // Returns at once when the set is loaded; otherwise loads it and logs "NeuTTS-2E models
    // ready". A failure leaves the manager without a set and reaches the caller.
    void initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop = {});
    // Loads the set first when needed; the synthesizer's errors pass unchanged.
    Audio synthesize(const std::string& text, const std::string& speaker, const std::string& emotion, float temperature,
                     int topK, std::uint64_t seed, std::stop_token stop = {});

    // "Synthesized 3.52s (176 codes): prefill 412ms, decode 18.7ms/token, codec 96ms"
    static std::string summaryLine(const NeuTtsSynthesisOutput& output);

private:
    HeldModelSet<NeuTtsModels> models_;
};

}  // namespace vocalith
