/*
 * Cleans up lists of speaker segments by building new lists; no state is kept between calls.
 * Merging walks the sorted list with one open segment that grows until a segment no longer fits
 * it. Filtering sorts, drops short segments and, if the configuration asks for it, hands the
 * survivors to the overlap removal. That last pass does not sort, so a direct caller must pass
 * segments already in start order.
 */
#include "Vocalith/diarization/offline/SegmentPostProcessing.h"

#include <algorithm>
#include <cmath>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"

namespace vocalith {

namespace {

// Has to run before sorting: a NaN start breaks the strict weak ordering std::stable_sort
// requires, which is undefined behaviour.
void requireFinite(const std::vector<TimedSpeakerSegment>& segments) {
    for (const auto& s : segments)
        if (!std::isfinite(s.startTimeSeconds()) || !std::isfinite(s.endTimeSeconds()) ||
            !std::isfinite(s.qualityScore()))
            throw OfflineDiarizationError::processingFailed("Segment of speaker " + s.speakerId() +
                                                            " has a non-finite time or quality score");
}

void sortByStart(std::vector<TimedSpeakerSegment>& segments) {
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return a.startTimeSeconds() < b.startTimeSeconds();
    });
}

template <class T>
T clampedUnit(T q) {
    if (q <= 0) return 0;
    if (q > 1) return 1;
    return q;
}

}  // namespace

std::vector<TimedSpeakerSegment> mergeAdjacentSegments(double mergeGap, std::vector<TimedSpeakerSegment> segments) {
    std::vector<TimedSpeakerSegment> out;
    if (segments.empty()) return out;
    requireFinite(segments);
    sortByStart(segments);

    out.reserve(segments.size());
    TimedSpeakerSegment current = std::move(segments.front());
    for (std::size_t i = 1; i < segments.size(); ++i) {
        TimedSpeakerSegment& next = segments[i];
        const double pause =
            static_cast<double>(next.startTimeSeconds()) - static_cast<double>(current.endTimeSeconds());
        // Only the open segment is compared, so speakers A, B, A in start order stay three
        // segments however short the pauses are.
        if (next.speakerId() == current.speakerId() && pause <= mergeGap) {
            const double cur = current.durationSeconds();
            const double nxt = next.durationSeconds();
            const double total = cur + nxt;
            float quality;
            // 3 s at quality 0.8 and 1 s at 0.4 give (2.4 + 0.4) / 4 = 0.7. Without any length to
            // weigh by, the plain average avoids a division by zero.
            if (total > 0)
                quality = static_cast<float>(
                    clampedUnit((cur * current.qualityScore() + nxt * next.qualityScore()) / total));
            else
                quality = clampedUnit((current.qualityScore() + next.qualityScore()) * 0.5f);
            // The later end wins because next may lie inside current: 0 to 10 followed by 2 to 5
            // must still end at 10. The embedding stays that of the earliest segment joined.
            current = TimedSpeakerSegment(current.speakerId(), current.embedding(), current.startTimeSeconds(),
                                          std::max(current.endTimeSeconds(), next.endTimeSeconds()), quality);
        } else {
            out.push_back(std::move(current));
            current = std::move(next);
        }
    }
    // The loop writes a segment out only when another one replaces it, so the last open one is
    // still pending here.
    out.push_back(std::move(current));
    return out;
}

std::vector<TimedSpeakerSegment> filterAndExclude(std::vector<TimedSpeakerSegment> segments,
                                                  const OfflineDiarizerConfig& config) {
    requireFinite(segments);
    sortByStart(segments);
    const float minDuration = std::max(static_cast<float>(config.embedding.minSegmentDurationSeconds),
                                       static_cast<float>(config.segmentation.minDurationOn));
    // Runs before the overlap removal, so a segment that is too short cannot trim a longer one.
    std::erase_if(segments, [&](const auto& s) { return !(s.durationSeconds() >= minDuration); });
    if (!config.postProcessing.exclusiveSegments) return segments;
    return makeSegmentsExclusive(segments, config);
}

std::vector<TimedSpeakerSegment> makeSegmentsExclusive(const std::vector<TimedSpeakerSegment>& segments,
                                                       const OfflineDiarizerConfig& config) {
    requireFinite(segments);
    const auto minRemaining = static_cast<float>(config.embedding.minSegmentDurationSeconds);
    std::vector<TimedSpeakerSegment> out;
    out.reserve(segments.size());
    for (const auto& s : segments) {
        float start = s.startTimeSeconds();
        // Each kept segment ends after its own start, which is no earlier than the previous end,
        // so the last output always holds the latest end.
        if (!out.empty()) start = std::max(start, out.back().endTimeSeconds());
        const float end = s.endTimeSeconds();
        if (end <= start) continue;
        const float remaining = end - start;
        // A dropped segment leaves the output untouched, so the next one is trimmed against the
        // last segment kept.
        if (remaining < minRemaining) continue;
        const float length = s.durationSeconds();
        // A segment from 2 to 6 trimmed to start at 3 keeps 3 of its 4 s, so a quality of 0.8
        // becomes 0.6.
        const float ratio = length > 0 ? remaining / length : 1.0f;
        float quality = std::min(ratio * s.qualityScore(), 1.0f);
        if (quality < 0) quality = 0;
        out.emplace_back(s.speakerId(), s.embedding(), start, end, quality);
    }
    return out;
}

}  // namespace vocalith
