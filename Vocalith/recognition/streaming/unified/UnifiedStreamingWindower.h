#pragma once
// Which span of the incoming audio the streaming unified encoder sees next: a window of at most
// windowSamples samples that ends one chunk further each time, with left context in front and,
// except on the last window of the stream, rightFrames frames of look-ahead that are encoded but
// not yet decoded.

#include <cstdint>
#include <optional>

#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"

namespace vocalith {

struct UnifiedStreamingWindow {
    std::int64_t startSample = 0;  // global, inclusive
    std::int64_t endSample = 0;    // global, exclusive
    std::int64_t startFrame = 0;   // startSample / frameSamples
    std::int64_t rightContextFrames = 0;
    bool operator==(const UnifiedStreamingWindow&) const = default;
};

struct UnifiedStreamingWindower {
    UnifiedConfig config;
    std::int64_t consumedSamples = 0;  // where the last window ended
    std::int64_t decodedFrames = 0;    // first frame not yet decoded; kept here, advanced by the recognizer
    bool finalFlushEmitted = false;

    explicit UnifiedStreamingWindower(UnifiedConfig c = {}) : config(c) {}

    // `availableSamples` is the global index just past the last buffered sample. Nothing when no
    // window can be formed yet, or once the last window has been handed out.
    std::optional<UnifiedStreamingWindow> nextWindow(std::int64_t availableSamples, bool isFinal);

    bool operator==(const UnifiedStreamingWindower&) const = default;
};

}  // namespace vocalith
