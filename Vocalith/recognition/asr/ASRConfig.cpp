/*
 * Supplies the recognizer's default configuration and raises out-of-range values to their minimum
 * instead of refusing them.
 */
#include "Vocalith/recognition/asr/ASRConfig.h"

#include <algorithm>
#include <cmath>

namespace vocalith {

ASRConfig ASRConfig::defaultConfig() {
    static const ASRConfig shared{};
    return shared;
}

ASRConfig ASRConfig::make(ASRConfig c) {
    c.parallelChunkConcurrency = std::max<std::int64_t>(1, c.parallelChunkConcurrency);
    const double gap = c.seamGapRepairMinGapSeconds;
    // NaN is handled apart because its comparisons are always false.
    c.seamGapRepairMinGapSeconds = std::isnan(gap) ? 0.5 : std::max(0.5, gap);
    return c;
}

}  // namespace vocalith
