/*
 * Converts seconds to frames and probabilities to activity values, reads slots out of flat chunk
 * matrices, merges speaker turns and builds the misalignment errors. Times go through one rounding
 * helper that clamps before it casts. The configuration keeps its durations as whole frames, so
 * they depend on the frame duration in force when they were set.
 */
#include "Vocalith/diarization/timeline/DiarizerTimelineTypes.h"

#include <cmath>
#include <limits>

namespace vocalith {

namespace {

float identity(float p) { return p; }

// Without the limits, 0 would give log(0) and 1 a division by zero; with them results stay within
// about 13.8 either side of 0, and 0.5 gives 0. NaN passes both comparisons and comes out as NaN.
float logOdds(float p) {
    if (p > 0.999999f) p = 0.999999f;
    if (p <= 0.000001f) p = 0.000001f;
    return std::log(p / (1.0f - p));
}

// Rounds halves away from zero; a non-finite value is never converted.
std::int64_t roundedFrame(float value, std::int64_t low, std::int64_t high) {
    if (!std::isfinite(value)) return 0;
    const double r = std::round(static_cast<double>(value));
    // The limits are tested before the cast because converting a double outside the int64 range is
    // undefined.
    if (r <= static_cast<double>(low)) return low;
    if (r >= static_cast<double>(high)) return high;
    return static_cast<std::int64_t>(r);
}

bool usableFrameDuration(float d) { return std::isfinite(d) && d > 0.0f; }

// Stopping at half the int64 range also keeps length() from overflowing: the difference between
// the two extremes still fits.
std::int64_t frameFromTime(float seconds, float frameDurationSeconds) {
    if (!usableFrameDuration(frameDurationSeconds)) return 0;
    // The int64 limits are not exact in double: stay a step inside them.
    return roundedFrame(seconds / frameDurationSeconds, std::numeric_limits<std::int64_t>::min() / 2,
                        std::numeric_limits<std::int64_t>::max() / 2);
}

}  // namespace

DiarizerActivityFunction evaluationFunction(DiarizerActivityType type) {
    return type == DiarizerActivityType::logits ? &logOdds : &identity;
}

int framesFromSeconds(float seconds, float frameDurationSeconds) {
    if (!usableFrameDuration(frameDurationSeconds)) return 0;
    // 0.25 s at 0.08 s a frame is 3.125, which gives 3 frames.
    return static_cast<int>(roundedFrame(seconds / frameDurationSeconds, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
}

DiarizerTimelineConfig DiarizerTimelineConfig::fromSeconds(
    std::optional<int> numSpeakers, std::optional<float> frameDurationSeconds, float onsetThreshold,
    float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds, float minDurationOn, float minDurationOff,
    DiarizerActivityType activityType, std::optional<int> maxStoredFrames, bool storeSegments) {
    DiarizerTimelineConfig c;
    c.numSpeakers = numSpeakers.value_or(1);
    // Must come before the four setters below, which divide by it. Only rounded frames are kept,
    // so 0.25 s of padding at 0.08 s reads back as 0.24 s.
    c.frameDurationSeconds = frameDurationSeconds.value_or(0.08f);
    c.onsetThreshold = onsetThreshold;
    c.offsetThreshold = offsetThreshold;
    c.setOnsetPadSeconds(onsetPadSeconds);
    c.setOffsetPadSeconds(offsetPadSeconds);
    c.setMinDurationOn(minDurationOn);
    c.setMinDurationOff(minDurationOff);
    c.activityType = activityType;
    c.maxStoredFrames = maxStoredFrames;
    c.storeSegments = storeSegments;
    return c;
}

DiarizerTimelineConfig DiarizerTimelineConfig::defaultConfig(int numSpeakers, float frameDurationSeconds) {
    DiarizerTimelineConfig c;
    c.numSpeakers = numSpeakers;
    c.frameDurationSeconds = frameDurationSeconds;
    return c;
}

const DiarizerTimelineConfig& DiarizerTimelineConfig::sortformerDefault() {
    static const DiarizerTimelineConfig config = defaultConfig(4, 0.08f);
    return config;
}

namespace {
float matrixValue(const std::vector<float>& m, std::int64_t frames, std::int64_t speaker, std::int64_t frame,
                  std::int64_t numSpeakers) {
    // The speaker needs its own bound: with 4 slots, speaker 5 of frame 0 would otherwise read
    // index 5, which is slot 1 of frame 1.
    if (frame < 0 || frame >= frames || speaker < 0 || speaker >= numSpeakers) return 0.0f;
    const auto at = frame * numSpeakers + speaker;
    if (at < 0 || static_cast<std::uint64_t>(at) >= m.size()) return 0.0f;  // a chunk whose counts lie
    return m[static_cast<std::size_t>(at)];
}
}  // namespace

float DiarizerChunkResult::probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const {
    return matrixValue(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
}

float DiarizerChunkResult::tentativeProbability(std::int64_t speaker, std::int64_t frame,
                                                std::int64_t numSpeakers) const {
    return matrixValue(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
}

DiarizerSegment::DiarizerSegment(int speakerIndex, std::int64_t startFrame, std::int64_t endFrame, bool finalized,
                                 float frameDurationSeconds, float activity)
    : speakerIndex(speakerIndex),
      startFrame(startFrame),
      endFrame(endFrame),
      isFinalized(finalized),
      frameDurationSeconds(frameDurationSeconds),
      activity(activity) {}

DiarizerSegment DiarizerSegment::fromTimes(int speakerIndex, float startTime, float endTime, bool finalized,
                                           float frameDurationSeconds, float activity) {
    return {speakerIndex, frameFromTime(startTime, frameDurationSeconds), frameFromTime(endTime, frameDurationSeconds),
            finalized, frameDurationSeconds, activity};
}

void DiarizerSegment::absorb(const DiarizerSegment& other) {
    // Both lengths are taken before the span grows, since length() follows the frames. [0, 10) at
    // 0.6 and [20, 50) at 0.8 give (6 + 24) / 40 = 0.75 over [0, 50); the gap carries no weight
    // here. Two empty turns give 0 instead of dividing by zero. The slot, id and finalized flag
    // stay this turn's own.
    const float a = static_cast<float>(length());
    const float b = static_cast<float>(other.length());
    activity = a + b > 0.0f ? (activity * a + other.activity * b) / (a + b) : 0.0f;
    extendStart(other.startFrame);
    extendEnd(other.endFrame);
}

// The enum value doubles as the error code, so reordering Case changes the codes. The count is in
// single values, not frames.
DiarizerTimelineError::DiarizerTimelineError(Case c, std::int64_t count, std::int64_t numSpeakers)
    : ErrorKind(domainName, static_cast<std::int64_t>(c),
                std::string("The number of ") +
                    (c == Case::misalignedFinalizedPredictions ? "finalized" : "tentative") + " predictions (" +
                    std::to_string(count) + ") isn't a " + "multiple of the speaker count (" +
                    std::to_string(numSpeakers) + ")."),
      case_(c),
      count_(count),
      numSpeakers_(numSpeakers) {}

DiarizerTimelineError DiarizerTimelineError::misalignedFinalizedPredictions(std::int64_t count,
                                                                            std::int64_t numSpeakers) {
    return {Case::misalignedFinalizedPredictions, count, numSpeakers};
}

DiarizerTimelineError DiarizerTimelineError::misalignedTentativePredictions(std::int64_t count,
                                                                            std::int64_t numSpeakers) {
    return {Case::misalignedTentativePredictions, count, numSpeakers};
}

}  // namespace vocalith
