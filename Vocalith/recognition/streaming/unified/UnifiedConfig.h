#pragma once
// What the two Parakeet Unified recognizers share: the model's context sizes and fixed
// dimensions, the streaming presets and the offline window plan.

#include <cstdint>
#include <string>
#include <vector>

#include "Vocalith/registry/UnifiedEncoderPrecision.h"

namespace vocalith {

// Frames are encoder frames (frameSamples samples each). Nothing is validated: only the presets
// are made by the package, and the derived sizes divide and multiply unchecked.
struct UnifiedConfig {
    std::int64_t leftFrames = 70;
    std::int64_t chunkFrames = 13;
    std::int64_t rightFrames = 13;
    std::int64_t sampleRate = 16000;
    std::int64_t frameSamples = 1280;
    std::int64_t melFeatures = 128;
    std::int64_t decoderLayers = 2;
    std::int64_t decoderHidden = 640;
    std::int64_t blankIdx = 1024;
    std::int64_t maxSymbolsPerFrame = 10;

    // "left_chunk_right", e.g. "70_13_13".
    std::string contextSuffix() const;
    std::int64_t windowSamples() const noexcept { return (leftFrames + chunkFrames + rightFrames) * frameSamples; }
    std::int64_t chunkSamples() const noexcept { return chunkFrames * frameSamples; }
    std::int64_t rightSamples() const noexcept { return rightFrames * frameSamples; }
    std::int64_t latencyMs() const noexcept { return (chunkFrames + rightFrames) * frameSamples * 1000 / sampleRate; }

    // The streaming presets; the offline recognizer is made with the 2080 ms one.
    static UnifiedConfig preset2080ms() noexcept { return {70, 13, 13}; }
    static UnifiedConfig preset1120ms() noexcept { return {70, 7, 7}; }
    static UnifiedConfig preset320ms() noexcept { return {70, 2, 2}; }
    static UnifiedConfig preset640ms() noexcept { return {70, 7, 1}; }
    static UnifiedConfig defaultConfig() noexcept { return preset2080ms(); }

    bool operator==(const UnifiedConfig&) const = default;
};

// The offline recognizer's windows: 15 s (in whole frames) overlapping by 2 s.
struct UnifiedBatchLayout {
    UnifiedConfig config;

    explicit UnifiedBatchLayout(UnifiedConfig c = {}) : config(c) {}

    std::int64_t batchWindowSamples() const noexcept;
    std::int64_t overlapSamples() const noexcept;
    // The start of every window; a window after the first is added only when it reaches audio
    // the window before it did not cover.
    std::vector<std::int64_t> windowStarts(std::int64_t totalSamples) const;
};

}  // namespace vocalith
