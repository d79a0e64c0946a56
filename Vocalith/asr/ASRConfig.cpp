/*
 * Builds the recognizer's settings: one path hands out copies of a single default value, the other
 * stores its arguments field by field and clamps two of them.
 */
#include "Vocalith/asr/ASRConfig.h"

#include <algorithm>
#include <cmath>

namespace vocalith {

ASRConfig ASRConfig::defaultConfig() {
    static const ASRConfig shared{};
    return shared;
}

ASRConfig ASRConfig::make(std::int64_t sampleRate, TdtConfig tdtConfig, std::int64_t encoderHiddenSize,
                          std::int64_t parallelChunkConcurrency, bool streamingEnabled,
                          std::int64_t streamingThreshold, std::optional<bool> melChunkContext,
                          bool dualDecodeArbitration, bool seamGapRepair, double seamGapRepairMinGapSeconds) {
    ASRConfig c;
    c.sampleRate = sampleRate;
    c.tdtConfig = std::move(tdtConfig);
    c.encoderHiddenSize = encoderHiddenSize;
    // 0 or -4 becomes 1; larger values pass unchanged.
    c.parallelChunkConcurrency = std::max<std::int64_t>(1, parallelChunkConcurrency);
    c.streamingEnabled = streamingEnabled;
    c.streamingThreshold = streamingThreshold;
    c.melChunkContextOverride = melChunkContext;
    c.dualDecodeArbitration = dualDecodeArbitration;
    c.seamGapRepair = seamGapRepair;
    // Half a second is the floor: 0.2 and NaN both give 0.5, while 0.8 stays 0.8.
    c.seamGapRepairMinGapSeconds = std::isnan(seamGapRepairMinGapSeconds) ? 0.5 : std::max(0.5, seamGapRepairMinGapSeconds);
    return c;
}

}  // namespace vocalith
