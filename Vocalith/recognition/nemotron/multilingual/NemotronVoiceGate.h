#pragma once
// The multilingual recognizer's energy gate: with a threshold set by a developer switch, runs of
// quiet chunks skip every model call after a hangover. Off by default.

#include <cstdint>
#include <span>

namespace vocalith {

struct NemotronVoiceGateSettings {
    float rmsThreshold = 0;       // 0: off
    std::int64_t hangoverChunks = 2;

    // "VOCALITH_VAD_RMS_THRESHOLD" (a float above 0 and below 1) and "VOCALITH_VAD_HANGOVER_CHUNKS"
    // (a decimal integer of at least 1) as they are now; other values fall back silently.
    static NemotronVoiceGateSettings fromEnvironment();
    // The same, read once per process.
    static const NemotronVoiceGateSettings& process();

    bool operator==(const NemotronVoiceGateSettings&) const = default;
};

// Samples of 16 kHz audio per encoder frame (80 ms).
inline constexpr std::int64_t nemotronSamplesPerEncoderFrame = 1280;

// The root mean square of the samples; none for no samples.
double rootMeanSquare(std::span<const float> samples);

class NemotronVoiceGate {
public:
    explicit NemotronVoiceGate(NemotronVoiceGateSettings settings = NemotronVoiceGateSettings::process())
        : settings_(settings) {}

    // Whether the chunk decodes. A skipped chunk counts and moves `absoluteFrameBase` past its
    // audio, so later tokens keep their times.
    bool admit(std::span<const float> samples, std::int64_t& absoluteFrameBase);
    // Whether a next chunk is worth preparing ahead: the threshold without the hangover.
    bool worthPreparing(std::span<const float> samples) const;

    std::int64_t consecutiveLowChunks() const noexcept { return consecutiveLow_; }
    // Puts back a run set aside (the skip count stays as it is).
    void setConsecutiveLowChunks(std::int64_t chunks) noexcept { consecutiveLow_ = chunks; }
    std::int64_t skipCount() const noexcept { return skipCount_; }
    const NemotronVoiceGateSettings& settings() const noexcept { return settings_; }

private:
    bool loud(std::span<const float> samples) const;

    NemotronVoiceGateSettings settings_;
    std::int64_t consecutiveLow_ = 0;
    std::int64_t skipCount_ = 0;
};

}  // namespace vocalith
