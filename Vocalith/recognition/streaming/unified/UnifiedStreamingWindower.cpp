#include "Vocalith/recognition/streaming/unified/UnifiedStreamingWindower.h"

#include <algorithm>

namespace vocalith {

std::optional<UnifiedStreamingWindow> UnifiedStreamingWindower::nextWindow(std::int64_t availableSamples, bool isFinal) {
    if (finalFlushEmitted) return std::nullopt;
    // The first window also waits for its look-ahead.
    const std::int64_t needed = consumedSamples + config.chunkSamples() + (consumedSamples == 0 ? config.rightSamples() : 0);
    std::int64_t end = 0;
    bool last = false;
    if (needed <= availableSamples) {
        end = needed;
        last = isFinal && needed == availableSamples;
    } else {
        if (!isFinal) return std::nullopt;
        if (consumedSamples > availableSamples || (consumedSamples == availableSamples && availableSamples < 1))
            return std::nullopt;
        // The rest of the stream; when nothing arrived since the last window this repeats its span
        // so that its look-ahead frames get decoded.
        end = availableSamples;
        last = true;
    }
    if (last) finalFlushEmitted = true;
    const std::int64_t frame = config.frameSamples;
    std::int64_t start = std::max<std::int64_t>(0, end - config.windowSamples());
    start = (start + frame - 1) / frame * frame;
    consumedSamples = end;
    return UnifiedStreamingWindow{start, end, start / frame, last ? 0 : config.rightFrames};
}

}  // namespace vocalith
