#pragma once
// The multilingual Chatterbox engine's entry: loads the model set once (from the synthesis model
// cache, downloading it when needed) and turns texts into 24 kHz audio, each request on a fresh
// synthesizer. Calls may come from any thread; overlapping first calls load the set once.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxModels.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxSynthesizer.h"
#include "Vocalith/synthesis/chatterbox/ModelSet.h"
#include "Vocalith/download/DownloadConfig.h"

namespace vocalith {

class ChatterboxManager {
public:
    using Audio = SynthesizedAudio;

    ChatterboxManager() = default;
    ChatterboxManager(const ChatterboxManager&) = delete;
    ChatterboxManager& operator=(const ChatterboxManager&) = delete;

    // Returns at once when the set is loaded; otherwise loads it and logs "Chatterbox Multilingual
    // models ready". A failure leaves the manager without a set and reaches the caller.
    void initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop = {});
    // Loads the set first when needed; the arguments reach the synthesizer unchanged, and its
    // errors reach the caller unchanged.
    Audio synthesize(const std::string& text, const std::string& language, float cfgWeight, float temperature,
                     float repetitionPenalty, float minP, float topP, std::uint64_t seed, std::stop_token stop = {});

    // "Synthesized 2.40s (60 tokens): prefill 85ms, decode 21.7ms/token, flow 140ms, vocoder 95ms";
    // the Nano manager logs the same line.
    static std::string summaryLine(const ChatterboxSynthesisOutput& output);

private:
    HeldModelSet<ChatterboxModels> models_;
};

}  // namespace vocalith
