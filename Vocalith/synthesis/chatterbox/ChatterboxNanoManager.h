#pragma once
// The Chatterbox Nano engine's entry, for one output capacity fixed at creation: loads that
// capacity's model set once and turns texts into 24 kHz audio, each request on a fresh
// synthesizer. Calls may come from any thread; overlapping first calls load the set once.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxModels.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoSynthesizer.h"
#include "Vocalith/synthesis/chatterbox/ModelSet.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/ChatterboxNanoOutputCapacity.h"

namespace vocalith {

class ChatterboxNanoManager {
public:
    using Audio = SynthesizedAudio;

    explicit ChatterboxNanoManager(ChatterboxNanoOutputCapacity outputCapacity = ChatterboxNanoOutputCapacity::standard)
        : outputCapacity_(outputCapacity) {}
    ChatterboxNanoManager(const ChatterboxNanoManager&) = delete;
    ChatterboxNanoManager& operator=(const ChatterboxNanoManager&) = delete;

    ChatterboxNanoOutputCapacity outputCapacity() const noexcept { return outputCapacity_; }

    // Returns at once when the set is loaded; otherwise loads the capacity's set and logs
    // "Chatterbox Nano models ready (<capacity> capacity)". A failure leaves the manager without a
    // set and reaches the caller.
    void initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop = {});
    // Loads the set first when needed; the arguments reach the synthesizer unchanged, and its
    // errors reach the caller unchanged.
    Audio synthesize(const std::string& text, float temperature, int topK, float topP, float repetitionPenalty,
                     std::uint64_t seed, std::stop_token stop = {});

private:
    const ChatterboxNanoOutputCapacity outputCapacity_;
    HeldModelSet<ChatterboxNanoModels> models_;
};

}  // namespace vocalith
