/*
 * Turns window durations given in seconds into 16 kHz sample counts and refuses geometry the
 * recognizer cannot run. The constructors and presets store what they are given without checking
 * it; validate() does the checking and has to be called before the counts drive a loop. Each count
 * goes through samplesOf, which is defined for any double, so the getters can be noexcept and
 * still give a usable number before validation. The applying overloads leave the object as it is
 * and return a changed copy.
 */
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrConfig.h"

#include <cmath>
#include <limits>
#include <string>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrError.h"

namespace vocalith {

namespace {

// 2^63: the first magnitude that no longer fits a signed 64-bit sample count.
constexpr double sampleLimit = 9223372036854775808.0;

// Tested on the scaled value, since a finite number of seconds can still overflow once multiplied
// by 16,000. The comparison is strict because 2^63 itself is one past the largest signed count.
bool fitsSamples(double seconds) {
    const double samples = seconds * double(SlidingWindowAsrConfig::sampleRate);
    return std::isfinite(samples) && std::fabs(samples) < sampleLimit;
}

// Drops the fraction: 0.0001 s is 1.6 samples and gives 1. The range checks come before the cast
// because converting a NaN or out-of-range double to an integer is undefined behaviour.
std::int64_t samplesOf(double seconds) noexcept {
    const double samples = std::trunc(seconds * double(SlidingWindowAsrConfig::sampleRate));
    if (std::isnan(samples)) return 0;
    if (samples >= sampleLimit) return std::numeric_limits<std::int64_t>::max();
    if (samples <= -sampleLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(samples);
}

// Two numbers of opposite sign cannot overflow, so on overflow both have the sign of a, and that
// sign alone picks the limit.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return a > 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Half the chunk, at most one second: a 1.5 s chunk gives 0.75 and an 11 s chunk gives 1.0. With a
// NaN chunk fmin returns the other operand, 1.0.
double hypothesisFor(double chunkDuration) { return std::fmin(chunkDuration * 0.5, 1.0); }

// The finite check must come first: NaN compares false with everything, so it would slip through
// the negative check below it.
void checkDuration(const char* field, double seconds, bool isChunk) {
    if (!fitsSamples(seconds))
        throw SlidingWindowAsrError::invalidConfiguration(std::string(field) + " = " + decimalText(seconds) +
                                                          "s is not a finite duration that fits a sample count");
    if (seconds < 0)
        throw SlidingWindowAsrError::invalidConfiguration(std::string(field) + " = " + decimalText(seconds) +
                                                          "s is negative");
    // Zero seconds and 0.00005 s (0.8 samples) both truncate to 0 and are refused. The window
    // loops advance by the chunk length, so a chunk of 0 samples would never move them forward.
    // Contexts may be 0.
    if (isChunk && samplesOf(seconds) < 1)
        throw SlidingWindowAsrError::invalidConfiguration(std::string(field) + " = " + decimalText(seconds) +
                                                          "s is shorter than one sample at 16 kHz");
}

}  // namespace

SlidingWindowAsrConfig::SlidingWindowAsrConfig(double chunkSeconds, double hypothesisChunkSeconds,
                                               double leftContextSeconds, double rightContextSeconds,
                                               double minContextForConfirmation, double confirmationThreshold,
                                               std::optional<TdtConfig> tdtConfig, std::optional<Language> language)
    : chunkSeconds_(chunkSeconds),
      hypothesisChunkSeconds_(hypothesisChunkSeconds),
      leftContextSeconds_(leftContextSeconds),
      rightContextSeconds_(rightContextSeconds),
      minContextForConfirmation_(minContextForConfirmation),
      confirmationThreshold_(confirmationThreshold),
      tdtConfig_(std::move(tdtConfig)),
      language_(language) {}

// The threshold comes first here, while custom() takes the chunk first. Both are doubles, so
// swapped arguments compile without complaint.
SlidingWindowAsrConfig::SlidingWindowAsrConfig(double confirmationThreshold, double chunkDuration)
    : SlidingWindowAsrConfig(chunkDuration, hypothesisFor(chunkDuration), 2.0, 2.0, 10.0, confirmationThreshold) {}

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::defaultConfig() {
    static const SlidingWindowAsrConfig config(11.0, 2.0, 2.0, 2.0, 10.0, 0.85);
    return config;
}

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::streaming() {
    static const SlidingWindowAsrConfig config(11.0, 1.0, 2.0, 2.0, 10.0, 0.8);
    return config;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::custom(double chunkDuration, double confirmationThreshold) {
    return SlidingWindowAsrConfig(confirmationThreshold, chunkDuration);
}

std::int64_t SlidingWindowAsrConfig::chunkSamples() const noexcept { return samplesOf(chunkSeconds_); }
std::int64_t SlidingWindowAsrConfig::leftContextSamples() const noexcept { return samplesOf(leftContextSeconds_); }
std::int64_t SlidingWindowAsrConfig::rightContextSamples() const noexcept { return samplesOf(rightContextSeconds_); }

// The default geometry gives 32,000 + 176,000 + 32,000 = 240,000 samples, exactly the limit, so
// lengthening any one part makes validate() throw.
std::int64_t SlidingWindowAsrConfig::windowSamples() const noexcept {
    return saturatingAdd(saturatingAdd(leftContextSamples(), chunkSamples()), rightContextSamples());
}

// The three parts are checked before they are added, so a bad one is reported under its own name
// and not as an oversized window.
void SlidingWindowAsrConfig::validate() const {
    checkDuration("chunkSeconds", chunkSeconds_, true);
    checkDuration("leftContextSeconds", leftContextSeconds_, false);
    checkDuration("rightContextSeconds", rightContextSeconds_, false);
    const auto samples = windowSamples();
    if (samples <= maxWindowSamples) return;
    // Only for the message; the decision above rests on the truncated sample counts.
    const double seconds = leftContextSeconds_ + chunkSeconds_ + rightContextSeconds_;
    throw SlidingWindowAsrError::invalidConfiguration(
        "leftContextSeconds + chunkSeconds + rightContextSeconds = " + decimalText(seconds) + "s (" +
        std::to_string(samples) + " samples) exceeds the model's maximum input of 15.0s (240000 samples at 16 kHz)");
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(TdtConfig tdtConfig) const {
    auto copy = *this;
    copy.tdtConfig_ = std::move(tdtConfig);
    return copy;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(std::optional<Language> language) const {
    auto copy = *this;
    copy.language_ = language;
    return copy;
}

}  // namespace vocalith
