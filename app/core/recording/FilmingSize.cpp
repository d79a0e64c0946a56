/*
 * Turns a content size in points into even pixel dimensions for the video, and the frame rate
 * setting into a frame duration.
 */
#include "app/core/recording/FilmingSize.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/defaults/UserDefaults.h"

namespace ostrel {

namespace {

// The range check comes before the cast because converting a NaN or an out-of-range double to an
// integer is undefined.
std::int64_t pixels(double points, double scale) {
    const double v = std::trunc(points * scale);
    // Far beyond any screen, and safe to multiply by 1920 below.
    if (!std::isfinite(v) || v <= 0 || v > 1e12) return 0;
    return std::int64_t(v);
}

}  // namespace

SegmentSize segmentSize(double contentWidth, double contentHeight, double pointPixelScale) {
    std::int64_t w = pixels(contentWidth, pointPixelScale);
    std::int64_t h = pixels(contentHeight, pointPixelScale);
    if (w > 1920) {
        // Uses the old width, so it must run before `w` is overwritten. 1512 x 982 points at scale
        // 2 are 3024 x 1964 pixels, which become 1920 x 1246.
        h = h * 1920 / w;
        w = 1920;
    }
    w -= w % 2;
    h -= h % 2;
    // A side of 0 or 1 pixel has become 0 above and is raised to 2 here.
    return {std::max<std::int64_t>(w, 2), std::max<std::int64_t>(h, 2)};
}

std::int32_t filmingFrameRate() {
    const std::int64_t fps = platform::defaults::UserDefaults::standard()->integer("videoFPS");
    return std::int32_t(std::clamp<std::int64_t>(fps, 1, std::numeric_limits<std::int32_t>::max()));
}

platform::media::MediaTime minimumFrameInterval(std::int64_t fps) {
    return platform::media::MediaTime::make(1, std::int32_t(std::clamp<std::int64_t>(fps, 1, std::numeric_limits<std::int32_t>::max())));
}

}  // namespace ostrel
