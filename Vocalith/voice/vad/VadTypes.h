/*
 * Holds the plain values that pass between the detector and its callers. A VadState goes into each
 * model call and a new one comes back in VadResult, to be handed to the next chunk. Streaming
 * wraps that state in VadStreamState together with the hysteresis position, and returns it in
 * VadStreamResult beside at most one event. Apart from the error, the types are open aggregates
 * that enforce no rules of their own.
 */
#pragma once
// The values of the recurrent voice activity detector: its configuration, its state between
// chunks, per-chunk results, segmentation settings and segments, streaming state and events.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

struct VadConfig {
    float defaultThreshold = 0.85f;
    bool debugMode = false;
    platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;

    static VadConfig defaultConfig() { return {}; }
};

// The vectors carry no guarantee of length; stateLength and contextLength are the full sizes that
// initial() creates.
struct VadState {
    static constexpr std::size_t stateLength = 128;
    static constexpr std::size_t contextLength = 64;

    std::vector<float> hiddenState;
    std::vector<float> cellState;
    std::vector<float> context;

    // A vector built from a length alone is filled with zeros, so a new stream begins with silent
    // context and empty memory.
    static VadState initial() {
        return {std::vector<float>(stateLength), std::vector<float>(stateLength), std::vector<float>(contextLength)};
    }
};

struct VadResult {
    float probability = 0;
    bool isVoiceActive = false;
    double processingTime = 0;  // seconds
    // Feed this into the call for the next chunk; starting from initial() again would cut the link
    // between neighbouring chunks.
    VadState outputState;
};

class VadError : public platform::ErrorKind<VadError> {
public:
    enum class Case { notInitialized, modelLoadingFailed, modelProcessingFailed };
    static constexpr const char* domainName = "Vocalith.VadError";

    static VadError notInitialized();
    static VadError modelLoadingFailed();
    // The message is kept apart from the description, which adds a prefix to it.
    static VadError modelProcessingFailed(std::string message);

    Case errorCase() const noexcept { return case_; }
    const std::string& message() const noexcept { return message_; }

private:
    VadError(Case c, std::string message, std::string description);
    Case case_;
    std::string message_;
};

// Durations are in seconds and become samples when used: at 16 kHz the default 0.75 s of silence
// is 12000 samples and the 0.1 s of padding is 1600.
struct VadSegmentationConfig {
    double minSpeechDuration = 0.15;
    double minSilenceDuration = 0.75;
    double maxSpeechDuration = 14.0;  // infinity: no limit
    double speechPadding = 0.1;
    float silenceThresholdForSplit = 0.3f;
    // When set, it fixes the lower threshold and the onset is derived from it; when empty, the
    // lower threshold is derived from the base.
    std::optional<float> negativeThreshold;
    // Works in both directions: subtracted from the base when negativeThreshold is empty, added to
    // negativeThreshold when it is set.
    float negativeThresholdOffset = 0.15f;
    double minSilenceAtMaxSpeech = 0.098;
    bool useMaxPossibleSilenceAtMaxSpeech = true;

    static VadSegmentationConfig defaultConfig() { return {}; }
    // The checked initialiser: std::invalid_argument for a value outside its range, or a duration
    // too large to count in samples.
    static VadSegmentationConfig make(double minSpeechDuration, double minSilenceDuration, double maxSpeechDuration,
                                      double speechPadding, float silenceThresholdForSplit,
                                      std::optional<float> negativeThreshold, float negativeThresholdOffset,
                                      double minSilenceAtMaxSpeech, bool useMaxPossibleSilenceAtMaxSpeech);

    float effectiveNegativeThreshold(float baseThreshold) const;
    // The onset threshold: the base one, or the negative threshold plus the offset (at most 1).
    float onsetThreshold(float baseThreshold) const;
};

struct VadSegment {
    double startTime = 0;
    double endTime = 0;

    double duration() const { return endTime - startTime; }
    // The cast cuts the fraction off towards zero, so a time that falls between two samples maps
    // to the earlier one.
    std::int64_t startSample(int sampleRate) const { return static_cast<std::int64_t>(startTime * sampleRate); }
    std::int64_t endSample(int sampleRate) const { return static_cast<std::int64_t>(endTime * sampleRate); }
    // Subtracts the two truncated indices so that the count agrees with them. From 1.5 to 3.0
    // samples this gives 3 - 1 = 2, whereas converting duration() would give 1.
    std::int64_t sampleCount(int sampleRate) const { return endSample(sampleRate) - startSample(sampleRate); }
    // Compares the doubles exactly, so equal segments must come from equal arithmetic.
    bool operator==(const VadSegment&) const = default;
};

struct VadStreamState {
    VadState modelState = VadState::initial();
    bool triggered = false;
    // Total samples processed at the end of the first quiet chunk while speech is open; empty when
    // no silence is pending.
    std::optional<std::int64_t> tempEndSample;
    // Counts the samples the caller passed in, not the length the model sees, so a short chunk of
    // 100 adds 100.
    std::int64_t processedSamples = 0;

    static VadStreamState initial() { return {}; }
};

struct VadStreamEvent {
    enum class Kind { speechStart, speechEnd };
    Kind kind = Kind::speechStart;
    std::int64_t sampleIndex = 0;
    // In seconds, and filled only when the caller asked for it.
    std::optional<double> time;

    bool isStart() const { return kind == Kind::speechStart; }
    bool isEnd() const { return kind == Kind::speechEnd; }
};

struct VadStreamResult {
    VadStreamState state;
    std::optional<VadStreamEvent> event;
    float probability = 0;
};

}  // namespace vocalith
