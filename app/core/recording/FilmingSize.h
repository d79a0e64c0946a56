#pragma once
// The size and pace of a filming stream: the filtered content in pixels, at most 1920 wide,
// both sides even and at least 2; one frame per 1/"videoFPS" second.

#include <cstdint>

#include "platform/media/MediaTime.h"

namespace ostrel {

struct SegmentSize {
    std::int64_t width = 2;
    std::int64_t height = 2;
    bool operator==(const SegmentSize&) const = default;
};

// `contentWidth` x `contentHeight` points at `pointPixelScale` pixels per point. A size that is
// not a finite number within range counts as 0 (and so becomes 2).
SegmentSize segmentSize(double contentWidth, double contentHeight, double pointPixelScale);

// The user default "videoFPS", raised to 1 when below 1 and held within a 32-bit timescale.
std::int32_t filmingFrameRate();
// 1 / max(fps, 1) seconds.
platform::media::MediaTime minimumFrameInterval(std::int64_t fps);

}  // namespace ostrel
