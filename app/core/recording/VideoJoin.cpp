/*
 * Lays segments end to end on one timeline. Unusable sizes are dropped, the largest area sets the
 * frame, and a cursor sweeps the rest in start order, so each instruction begins where the
 * previous one ended.
 */
#include "app/core/recording/VideoJoin.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

using namespace platform::media;

JoinLayout buildJoinInstructions(const std::vector<PlacedSegment>& all, MediaTime compositionDuration) {
    std::vector<PlacedSegment> segments;
    for (const auto& s : all)
        if (s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height)) segments.push_back(s);
    JoinLayout layout;
    // With nothing usable the layout stays 0 by 0 without instructions, whatever the composition's
    // duration.
    if (segments.empty()) return layout;
    const PlacedSegment* largest = &segments.front();
    for (const auto& s : segments)
        if (s.width * s.height > largest->width * largest->height) largest = &s;
    const double W = largest->width, H = largest->height;
    layout.renderWidth = int(W);
    layout.renderHeight = int(H);

    // Segments with equal starts keep their given order, so the first given is the one shown.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const PlacedSegment& a, const PlacedSegment& b) { return a.range.start < b.range.start; });
    MediaTime cursor = MediaTime::zero();
    auto gap = [&](MediaTime until) {
        layout.instructions.push_back({TimeRange::fromStartEnd(cursor, until), std::nullopt, {}});
        cursor = until;
    };
    for (const auto& s : segments) {
        if (s.range.start > cursor) gap(s.range.start);
        const MediaTime from = std::max(s.range.start, cursor);
        const MediaTime end = s.range.end();
        if (end <= from) continue;  // wholly under the segments before it
        // The smaller ratio fits both sides: 80x80 in 160x120 gives min(2, 1.5) = 1.5, so 120x120
        // at x 20, y 0.
        const double scale = std::min(W / s.width, H / s.height);
        layout.instructions.push_back({TimeRange::fromStartEnd(from, end), s.track,
                                       {scale, (W - s.width * scale) / 2, (H - s.height * scale) / 2}});
        cursor = end;
    }
    if (compositionDuration > cursor) gap(compositionDuration);
    return layout;
}

}  // namespace ostrel
