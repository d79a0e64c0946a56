#pragma once
// The last step of the offline reconstruction: speaker segments in start order, one speaker's
// neighbours joined across short pauses, short segments dropped and, when configured, overlap
// between speakers removed. Empty inputs give empty outputs. Segments whose times or quality are
// not finite are refused with OfflineDiarizationError::processingFailed: they cannot be ordered.

#include <vector>

#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"

namespace vocalith {

// Sorts by start (stably) and joins each segment with the next in start order when both have
// the same speaker and the pause between them is at most `mergeGap` seconds (overlap joins too).
// A joined segment gets a fresh id and the length-weighted quality of the two.
std::vector<TimedSpeakerSegment> mergeAdjacentSegments(double mergeGap, std::vector<TimedSpeakerSegment> segments);

// Sorts by start, drops segments shorter than the larger of embedding.minSegmentDurationSeconds
// and segmentation.minDurationOn, then makes them exclusive when postProcessing.exclusiveSegments.
std::vector<TimedSpeakerSegment> filterAndExclude(std::vector<TimedSpeakerSegment> segments,
                                                  const OfflineDiarizerConfig& config);

// Over segments in start order: each starts no earlier than the previous output segment ends;
// a segment covered already, or left shorter than embedding.minSegmentDurationSeconds, is
// dropped; a trimmed segment's quality shrinks with its length. Every output gets a fresh id.
std::vector<TimedSpeakerSegment> makeSegmentsExclusive(const std::vector<TimedSpeakerSegment>& segments,
                                                       const OfflineDiarizerConfig& config);

}  // namespace vocalith
