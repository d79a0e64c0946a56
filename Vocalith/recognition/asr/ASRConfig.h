#pragma once
// The batch recognizer's configuration.

#include <cstdint>
#include <optional>

#include "Vocalith/recognition/asr/TdtConfig.h"

namespace vocalith {

struct ASRConfig {
    std::int64_t sampleRate = 16000;
    TdtConfig tdtConfig;
    std::int64_t encoderHiddenSize = 1024;
    std::int64_t parallelChunkConcurrency = 4;
    bool streamingEnabled = true;
    // Estimated samples above which a file is decoded from a disk-backed source (30 s at 16 kHz).
    std::int64_t streamingThreshold = 480000;
    std::optional<bool> melChunkContextOverride;
    bool dualDecodeArbitration = false;
    bool seamGapRepair = true;
    double seamGapRepairMinGapSeconds = 1.5;

    // The shared default (a copy).
    static ASRConfig defaultConfig();

    // The values as given, except at least one parallel chunk and a minimum gap of at least 0.5 s
    // (NaN gives 0.5).
    static ASRConfig make(ASRConfig values);

    bool melChunkContext() const noexcept { return melChunkContextOverride.value_or(true); }

    bool operator==(const ASRConfig&) const = default;
};

}  // namespace vocalith
