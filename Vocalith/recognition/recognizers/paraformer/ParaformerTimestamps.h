#pragma once
// Word timestamps of a Paraformer transcription: the per-frame weights integrated again on a
// 20 ms grid give one peak per token, each token's span snaps to voiced audio of a 10 ms energy
// envelope near its peak, and word pieces ending in "@@" join the piece after them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vocalith {

struct TimestampedSegment {
    double startTime = 0;
    double endTime = 0;
    std::string text;
    bool operator==(const TimestampedSegment&) const = default;
};

// Indices at which a running sum reaches `threshold` (1.0 is taken off each time).
std::vector<std::int64_t> firePositions(std::span<const float> values, float threshold);
// Root mean square of consecutive whole windows of sampleRate x hopSeconds samples.
std::vector<float> frameRMS(std::span<const float> samples, std::int64_t sampleRate, double hopSeconds);
// Centred moving average; unchanged for a window below 2 or not shorter than the values.
std::vector<float> movingAverage(std::span<const float> values, std::int64_t window);
// The value at (count - 1) x q of the sorted values; 0 for none.
float quantile(std::span<const float> values, float q);

// Segments for the token pieces (non-empty, in order) from the T per-frame weights and all the
// audio samples at 16 kHz.
std::vector<TimestampedSegment> paraformerTimestamps(const std::vector<std::string>& pieces,
                                                     std::span<const float> alphas, std::span<const float> audio);

}  // namespace vocalith
