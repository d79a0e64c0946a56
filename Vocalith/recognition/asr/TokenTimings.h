#pragma once
// Token timings in seconds from the decoder's encoder-frame timestamps, and a transcription's
// overall confidence.

#include <cstdint>
#include <span>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

// TDT_EMISSION_DELAY_FRAMES bounds: a delay beyond a couple of seconds is a typo, not a model's lag.
inline constexpr std::int64_t maxEmissionDelayFrames = 25;

// Frames subtracted from every timestamp: TDT_EMISSION_DELAY_FRAMES when it is a whole decimal
// number (clamped to ±maxEmissionDelayFrames, with a warning), else 1. Read on every call.
std::int64_t emissionDelayFrames(const AppLogger& logger);

// One timing per token, in timestamp order (stable). Timestamps that do not match the tokens give
// no timings; confidences that do not match are logged and the missing ones taken as 0, so the
// timings are never lost silently.
std::vector<TokenTiming> createTokenTimings(std::span<const std::int64_t> tokenIds,
                                            std::span<const std::int64_t> timestamps,
                                            std::span<const float> confidences,
                                            std::span<const std::int64_t> durations, const AsrVocabulary& vocabulary,
                                            const AppLogger& logger);

// 0.1 for an empty text, 0.5 when the confidences are missing, else their mean within [0.1, 1].
float averageTokenConfidence(std::int64_t tokenCount, bool textIsEmpty, std::span<const float> confidences,
                             const AppLogger& logger);

}  // namespace vocalith
