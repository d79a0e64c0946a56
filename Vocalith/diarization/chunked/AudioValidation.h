#pragma once
// Checks before chunked diarization: a recording must be long enough, not empty and not silent;
// a speaker embedding must be non-empty, finite and not near zero.

#include <span>

#include "Vocalith/diarization/DiarizerTypes.h"

namespace vocalith::AudioValidation {

AudioValidationResult validateAudio(std::span<const float> samples);
bool validateEmbedding(std::span<const float> embedding);
float calculateRMS(std::span<const float> samples);

}  // namespace vocalith::AudioValidation
