/*
 * Turns the configuration's sizes into the offline window plan, rounding window and overlap down
 * to whole encoder frames so that window starts fall on frame boundaries.
 */
#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"

#include <algorithm>

namespace vocalith {

std::string UnifiedConfig::contextSuffix() const {
    return std::to_string(leftFrames) + "_" + std::to_string(chunkFrames) + "_" + std::to_string(rightFrames);
}

std::int64_t UnifiedBatchLayout::batchWindowSamples() const noexcept {
    // 240000 samples make 187.5 frames of 1280, so the default window is 187 frames, or 239360
    // samples.
    return (config.sampleRate * 15 / config.frameSamples) * config.frameSamples;
}

std::int64_t UnifiedBatchLayout::overlapSamples() const noexcept {
    return (std::min(batchWindowSamples() / 2, config.sampleRate * 2) / config.frameSamples) * config.frameSamples;
}

std::vector<std::int64_t> UnifiedBatchLayout::windowStarts(std::int64_t totalSamples) const {
    if (totalSamples < 1) return {};
    std::vector<std::int64_t> starts{0};
    const std::int64_t overlap = overlapSamples();
    const std::int64_t stride = batchWindowSamples() - overlap;
    if (stride >= totalSamples) return starts;
    for (std::int64_t k = 1;; ++k) {
        const std::int64_t s = k * stride;
        // With the default stride of 207360, 239360 samples need one window; one sample more adds
        // a start at 207360.
        if (s + overlap < totalSamples) starts.push_back(s);
        if ((k + 1) * stride >= totalSamples) break;
    }
    return starts;
}

}  // namespace vocalith
