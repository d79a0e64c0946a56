#pragma once
// The unified encoder's input: the log-mel of a fixed-size sample window, normalised per mel bin
// over the frames that hold real audio, zero beyond them, laid out mel-major as [1, bins, frames].

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "Vocalith/audio/LogMel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

struct UnifiedConfig;

struct UnifiedMelExtractor {
    // Not safe for concurrent use: one extraction at a time per extractor.
    std::shared_ptr<AudioMelSpectrogram> mel;
    std::int64_t nMels = 128;
    std::int64_t hopLength = 160;
    std::int64_t windowSamples = 0;
    std::int64_t totalFrames = 0;

    // The front end the unified models were trained with, fed `windowSamples` samples.
    static UnifiedMelExtractor make(const UnifiedConfig& config, std::int64_t windowSamples);

    struct Inputs {
        std::shared_ptr<platform::ml::MLMultiArray> mel;        // float32 [1, nMels, totalFrames]
        std::shared_ptr<platform::ml::MLMultiArray> melLength;  // int32 [1]: the valid frames
    };
    // `samples` is the window, its first `validSampleCount` samples real audio and the rest zeros.
    // Array creation errors pass unchanged.
    Inputs extract(std::span<const float> samples, std::int64_t validSampleCount) const;
};

}  // namespace vocalith
