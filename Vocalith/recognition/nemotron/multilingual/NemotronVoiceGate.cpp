/*
 * Compares a chunk's root mean square with a threshold to decide whether it goes on to decoding.
 * The settings come from the environment, read once for the default gate. admit carries the run of
 * low chunks from call to call, so chunks must come in stream order; worthPreparing leaves that
 * run alone.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronVoiceGate.h"

#include <cmath>

#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

namespace vocalith {

NemotronVoiceGateSettings NemotronVoiceGateSettings::fromEnvironment() {
    NemotronVoiceGateSettings settings;
    if (const auto threshold = environmentFloat("VOCALITH_VAD_RMS_THRESHOLD");
        threshold && *threshold > 0 && *threshold < 1)
        settings.rmsThreshold = *threshold;
    if (const auto hangover = environmentInt("VOCALITH_VAD_HANGOVER_CHUNKS"); hangover && *hangover >= 1)
        settings.hangoverChunks = *hangover;
    return settings;
}

const NemotronVoiceGateSettings& NemotronVoiceGateSettings::process() {
    static const NemotronVoiceGateSettings settings = fromEnvironment();
    return settings;
}

double rootMeanSquare(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (const float s : samples) sum += double(s) * double(s);
    return std::sqrt(sum / double(samples.size()));
}

bool NemotronVoiceGate::loud(std::span<const float> samples) const {
    if (samples.empty()) return false;
    const double rms = rootMeanSquare(samples);
    return std::isnan(rms) || rms >= settings_.rmsThreshold;  // NaN counts as loud
}

bool NemotronVoiceGate::admit(std::span<const float> samples, std::int64_t& absoluteFrameBase) {
    // Negated so that a NaN threshold also means off.
    if (!(settings_.rmsThreshold > 0)) return true;
    if (loud(samples)) {
        consecutiveLow_ = 0;
        return true;
    }
    // With a hangover of 2, the first quiet chunk still decodes and the second is skipped. A skip
    // does not reset the run, so the quiet chunks that follow are skipped too.
    if (++consecutiveLow_ < settings_.hangoverChunks) return true;
    ++skipCount_;
    // Whole frames only: 8960 samples move the base by 7.
    absoluteFrameBase += static_cast<std::int64_t>(samples.size()) / nemotronSamplesPerEncoderFrame;
    return false;
}

bool NemotronVoiceGate::worthPreparing(std::span<const float> samples) const {
    return !(settings_.rmsThreshold > 0) || loud(samples);
}

}  // namespace vocalith
