#pragma once
// The sliding-window recognizer's configuration: window geometry (left context, chunk, right
// context), when a window may confirm text, and optional decoder settings and language hint.

#include <cstdint>
#include <optional>

#include "Vocalith/recognition/asr/TdtConfig.h"
#include "Vocalith/foundation/Language.h"

namespace vocalith {

class SlidingWindowAsrConfig {
public:
    static constexpr std::int64_t sampleRate = 16000;
    // The batch model's largest input: 15 s at 16 kHz.
    static constexpr std::int64_t maxWindowSamples = 240000;

    SlidingWindowAsrConfig(double chunkSeconds, double hypothesisChunkSeconds, double leftContextSeconds,
                           double rightContextSeconds, double minContextForConfirmation, double confirmationThreshold,
                           std::optional<TdtConfig> tdtConfig = std::nullopt,
                           std::optional<Language> language = std::nullopt);
    SlidingWindowAsrConfig(double confirmationThreshold, double chunkDuration);

    // `default` is a C++ keyword.
    static const SlidingWindowAsrConfig& defaultConfig();
    static const SlidingWindowAsrConfig& streaming();
    static SlidingWindowAsrConfig custom(double chunkDuration, double confirmationThreshold);

    double chunkSeconds() const noexcept { return chunkSeconds_; }
    double hypothesisChunkSeconds() const noexcept { return hypothesisChunkSeconds_; }
    double leftContextSeconds() const noexcept { return leftContextSeconds_; }
    double rightContextSeconds() const noexcept { return rightContextSeconds_; }
    double minContextForConfirmation() const noexcept { return minContextForConfirmation_; }
    double confirmationThreshold() const noexcept { return confirmationThreshold_; }
    const std::optional<TdtConfig>& tdtConfig() const noexcept { return tdtConfig_; }
    const std::optional<Language>& language() const noexcept { return language_; }

    // Each duration truncated to samples on its own. Durations that are not finite or do not fit
    // count as 0 (NaN) or saturate; validate() refuses them.
    std::int64_t chunkSamples() const noexcept;
    std::int64_t leftContextSamples() const noexcept;
    std::int64_t rightContextSamples() const noexcept;
    std::int64_t windowSamples() const noexcept;

    // Throws SlidingWindowAsrError::invalidConfiguration when a window would not fit the model, and
    // for geometry the window loop cannot run: a chunk shorter than one sample, a negative context,
    // a duration that is not finite or does not fit a sample count.
    void validate() const;

    SlidingWindowAsrConfig applying(TdtConfig tdtConfig) const;
    SlidingWindowAsrConfig applying(std::optional<Language> language) const;

    bool operator==(const SlidingWindowAsrConfig&) const = default;

private:
    double chunkSeconds_;
    double hypothesisChunkSeconds_;
    double leftContextSeconds_;
    double rightContextSeconds_;
    double minContextForConfirmation_;
    double confirmationThreshold_;
    std::optional<TdtConfig> tdtConfig_;
    std::optional<Language> language_;
};

}  // namespace vocalith
