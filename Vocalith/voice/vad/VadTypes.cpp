/*
 * Builds the detector's errors, checks segmentation settings and derives the two hysteresis
 * thresholds from them. A caller first gets the onset from a base threshold, then passes that
 * onset on to get the lower limit at which speech counts as fading. The checks run only in make;
 * settings filled in field by field reach the threshold methods unchecked.
 */
#include "Vocalith/voice/vad/VadTypes.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vocalith {

// The description goes to the base class, while the bare message stays here, so callers can read
// the cause without the prefix.
VadError::VadError(Case c, std::string message, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c), message_(std::move(message)) {}

VadError VadError::notInitialized() { return VadError(Case::notInitialized, {}, "VAD system not initialized"); }

VadError VadError::modelLoadingFailed() { return VadError(Case::modelLoadingFailed, {}, "Failed to load VAD model"); }

VadError VadError::modelProcessingFailed(std::string message) {
    // The text must be built before message is moved from on the next line.
    std::string text = "Model processing failed: " + message;
    return VadError(Case::modelProcessingFailed, std::move(message), std::move(text));
}

// Throws on the first value that fails, in the order of the checks below, and builds the settings
// only once all have passed. The limit is half the 64-bit sample range, about 2.9e14 s, which
// leaves room to add two sample counts without overflow.
VadSegmentationConfig VadSegmentationConfig::make(double minSpeech, double minSilence, double maxSpeech, double padding,
                                                  float splitThreshold, std::optional<float> negative, float offset,
                                                  double minSilenceAtMax, bool useMaxPossible) {
    // Durations count in samples at 16 kHz as signed 64-bit numbers.
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max()) / 16000.0 / 2;
    // The comparisons are negated so that NaN, which compares false with everything, is rejected
    // too. Infinity fails the upper bound.
    const auto finiteDuration = [&](double v, const char* name) {
        if (!(v >= 0) || !(v < limit)) throw std::invalid_argument(std::string(name) + " must be a duration of 0 s or more");
    };
    finiteDuration(minSpeech, "minSpeechDuration");
    finiteDuration(minSilence, "minSilenceDuration");
    finiteDuration(padding, "speechPadding");
    finiteDuration(minSilenceAtMax, "minSilenceAtMaxSpeech");
    // Unlike the other durations, this one may be infinite, meaning no limit, but may not be zero.
    if (!(maxSpeech > 0) || (std::isfinite(maxSpeech) && !(maxSpeech < limit)) || std::isnan(maxSpeech))
        throw std::invalid_argument("maxSpeechDuration must be greater than 0");
    if (!(splitThreshold >= 0 && splitThreshold <= 1))
        throw std::invalid_argument("silenceThresholdForSplit must lie between 0 and 1");
    if (negative && !(*negative >= 0 && *negative <= 1))
        throw std::invalid_argument("negativeThreshold must lie between 0 and 1");
    if (!(offset >= 0) || !std::isfinite(offset)) throw std::invalid_argument("negativeThresholdOffset must be 0 or more");
    return {minSpeech, minSilence, maxSpeech, padding, splitThreshold, negative, offset, minSilenceAtMax, useMaxPossible};
}

// An explicit negative threshold wins and ignores the base. Otherwise the offset is subtracted
// with a floor of 0.01: 0.85 gives 0.70, while 0.1 - 0.15 would be negative and gives 0.01, so a
// very quiet chunk can still fall below it.
float VadSegmentationConfig::effectiveNegativeThreshold(float baseThreshold) const {
    if (negativeThreshold) return *negativeThreshold;
    const float v = baseThreshold - negativeThresholdOffset;
    return v <= 0.01f ? 0.01f : v;
}

// With an explicit negative threshold the base is ignored and the onset sits one offset above it:
// 0.9 + 0.15 is capped to 1.0.
float VadSegmentationConfig::onsetThreshold(float baseThreshold) const {
    if (!negativeThreshold) return baseThreshold;
    return std::min(1.0f, *negativeThreshold + negativeThresholdOffset);
}

}  // namespace vocalith
