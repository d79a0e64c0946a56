#pragma once
// Values of the live speaker timeline: its settings, how a probability becomes an activity value,
// one published chunk of probabilities, one speaker turn, what one call derived, and its error.
// Probability matrices are flat and frame-major: slot s of frame f is at f × numSpeakers + s.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/UUID.h"

namespace vocalith {

enum class DiarizerActivityType { sigmoids, logits };

using DiarizerActivityFunction = float (*)(float);
// Identity for sigmoids; the log-odds of the probability, limited to [0.000001, 0.999999], for logits.
DiarizerActivityFunction evaluationFunction(DiarizerActivityType type);

// Seconds to whole frames, halves away from zero. A frame duration that is not a finite value
// above 0, or seconds that are not finite, give 0 frames; results beyond the int range are clamped.
int framesFromSeconds(float seconds, float frameDurationSeconds);

struct DiarizerTimelineConfig {
    int numSpeakers = 1;  // a timeline with fewer than 1 slot refuses every non-empty matrix
    float frameDurationSeconds = 0.08f;
    float onsetThreshold = 0.5f;
    float offsetThreshold = 0.5f;
    int onsetPadFrames = 0;
    int offsetPadFrames = 0;
    int minFramesOn = 0;
    int minFramesOff = 0;
    DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
    std::optional<int> maxStoredFrames;  // absent keeps every finalized frame, 0 keeps none
    bool storeSegments = true;

    float onsetPadSeconds() const { return static_cast<float>(onsetPadFrames) * frameDurationSeconds; }
    float offsetPadSeconds() const { return static_cast<float>(offsetPadFrames) * frameDurationSeconds; }
    float minDurationOn() const { return static_cast<float>(minFramesOn) * frameDurationSeconds; }
    float minDurationOff() const { return static_cast<float>(minFramesOff) * frameDurationSeconds; }
    void setOnsetPadSeconds(float s) { onsetPadFrames = framesFromSeconds(s, frameDurationSeconds); }
    void setOffsetPadSeconds(float s) { offsetPadFrames = framesFromSeconds(s, frameDurationSeconds); }
    void setMinDurationOn(float s) { minFramesOn = framesFromSeconds(s, frameDurationSeconds); }
    void setMinDurationOff(float s) { minFramesOff = framesFromSeconds(s, frameDurationSeconds); }

    // The durations given in seconds; an absent slot count is 1 and an absent frame duration 0.08 s.
    static DiarizerTimelineConfig fromSeconds(std::optional<int> numSpeakers, std::optional<float> frameDurationSeconds,
                                              float onsetThreshold, float offsetThreshold, float onsetPadSeconds,
                                              float offsetPadSeconds, float minDurationOn, float minDurationOff,
                                              DiarizerActivityType activityType, std::optional<int> maxStoredFrames,
                                              bool storeSegments);
    // Thresholds 0.5, no padding, no minimum lengths, every frame kept, sigmoids, turns stored.
    static DiarizerTimelineConfig defaultConfig(int numSpeakers, float frameDurationSeconds);
    static const DiarizerTimelineConfig& sortformerDefault();

    bool operator==(const DiarizerTimelineConfig&) const = default;
};

struct DiarizerChunkResult {
    std::int64_t startFrame = 0;
    std::vector<float> finalizedPredictions;
    std::int64_t finalizedFrameCount = 0;
    std::vector<float> tentativePredictions;
    std::int64_t tentativeFrameCount = 0;

    std::int64_t tentativeStartFrame() const { return startFrame + finalizedFrameCount; }
    // The value of a slot in a frame counted from the chunk's first (tentative) frame; 0 outside.
    float probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
    float tentativeProbability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
    bool operator==(const DiarizerChunkResult&) const = default;
};

// One speaker turn [startFrame, endFrame). Equality and order look at frames and slot only.
struct DiarizerSegment {
    DiarizerSegment(int speakerIndex, std::int64_t startFrame, std::int64_t endFrame, bool finalized,
                    float frameDurationSeconds, float activity);
    // Times rounded to frames halves away from zero; a time that is not finite, or a frame
    // duration that is not a finite value above 0, gives frame 0.
    static DiarizerSegment fromTimes(int speakerIndex, float startTime, float endTime, bool finalized,
                                     float frameDurationSeconds, float activity);

    platform::UUID id;
    int speakerIndex;
    std::int64_t startFrame;
    std::int64_t endFrame;
    bool isFinalized;
    float frameDurationSeconds;
    float activity;

    std::int64_t length() const { return endFrame - startFrame; }
    float duration() const { return static_cast<float>(length()) * frameDurationSeconds; }
    float startTime() const { return static_cast<float>(startFrame) * frameDurationSeconds; }
    float endTime() const { return static_cast<float>(endFrame) * frameDurationSeconds; }
    std::string speakerLabel() const { return "Speaker " + std::to_string(speakerIndex); }

    // Touching turns overlap.
    bool overlaps(const DiarizerSegment& other) const {
        return other.endFrame >= startFrame && endFrame >= other.startFrame;
    }
    // Length-weighted activity, then the union of both spans.
    void absorb(const DiarizerSegment& other);
    void extendEnd(std::int64_t frame) { endFrame = frame > endFrame ? frame : endFrame; }
    void extendStart(std::int64_t frame) { startFrame = frame < startFrame ? frame : startFrame; }

    friend bool operator==(const DiarizerSegment& a, const DiarizerSegment& b) {
        return a.startFrame == b.startFrame && a.endFrame == b.endFrame && a.speakerIndex == b.speakerIndex;
    }
    friend bool operator<(const DiarizerSegment& a, const DiarizerSegment& b) {
        if (a.startFrame != b.startFrame) return a.startFrame < b.startFrame;
        if (a.endFrame != b.endFrame) return a.endFrame < b.endFrame;
        return a.speakerIndex < b.speakerIndex;
    }
};

struct DiarizerTimelineUpdate {
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
    DiarizerChunkResult chunkResult;
};

class DiarizerTimelineError : public platform::ErrorKind<DiarizerTimelineError> {
public:
    enum class Case { misalignedFinalizedPredictions, misalignedTentativePredictions };
    static constexpr const char* domainName = "Vocalith.DiarizerTimelineError";

    static DiarizerTimelineError misalignedFinalizedPredictions(std::int64_t count, std::int64_t numSpeakers);
    static DiarizerTimelineError misalignedTentativePredictions(std::int64_t count, std::int64_t numSpeakers);

    Case errorCase() const noexcept { return case_; }
    std::int64_t count() const noexcept { return count_; }
    std::int64_t numSpeakers() const noexcept { return numSpeakers_; }

private:
    DiarizerTimelineError(Case c, std::int64_t count, std::int64_t numSpeakers);
    Case case_;
    std::int64_t count_;
    std::int64_t numSpeakers_;
};

}  // namespace vocalith
