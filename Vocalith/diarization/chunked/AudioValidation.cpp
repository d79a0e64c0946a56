/*
 * Gathers the failed checks on a recording as a list of issues, valid only when that list stays
 * empty, and accepts an embedding by the length of its vector.
 */
#include "Vocalith/diarization/chunked/AudioValidation.h"

#include <cmath>

namespace vocalith::AudioValidation {

AudioValidationResult validateAudio(std::span<const float> samples) {
    AudioValidationResult result;
    // The divisor takes the samples as 16 kHz audio: 8000 of them count as 0.5 s.
    result.durationSeconds = static_cast<float>(samples.size()) / 16000.0f;
    if (result.durationSeconds < 1.0f) result.issues.emplace_back("Audio too short (minimum 1 second)");
    // Empty input fails all three checks, as calculateRMS gives 0 for it, so three issues are
    // listed.
    if (samples.empty()) result.issues.emplace_back("No audio data");
    if (calculateRMS(samples) < 0.01f) result.issues.emplace_back("Audio too quiet or silent");
    result.isValid = result.issues.empty();
    return result;
}

bool validateEmbedding(std::span<const float> embedding) {
    if (embedding.empty()) return false;
    float sum = 0;
    for (const float v : embedding) {
        if (!std::isfinite(v)) return false;
        sum += v * v;
    }
    return std::sqrt(sum) > 0.1f;
}

float calculateRMS(std::span<const float> samples) {
    if (samples.empty()) return 0;
    float sum = 0;
    for (const float v : samples) sum += v * v;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

}  // namespace vocalith::AudioValidation
