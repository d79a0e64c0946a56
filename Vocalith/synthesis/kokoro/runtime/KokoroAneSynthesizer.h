#pragma once
// The first-generation synthesis path: seven stage models run one after the other on one chunk of
// token ids, a 128 + 128 float voice style and a speed, giving 24 kHz mono audio.

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneStageModels.h"

namespace vocalith {

class KokoroAneSynthesizer {
public:
    static constexpr int sampleRate = 24000;
    static constexpr std::size_t styleLength = 128;
    static constexpr std::int32_t minFramesPerToken = 1;
    static constexpr std::int32_t maxFramesPerToken = 2000;
    static constexpr std::int64_t maxAcousticFrames = 2000;

    // Throws KokoroAneError (invalidVoicePack, modelNotLoaded, predictionFailed,
    // unexpectedOutputShape, nonFiniteModelOutput for a duration or a sample that is NaN or
    // infinite, acousticFramesExceedCap) or platform::CancellationError when `stop` is requested at
    // a check between stages or a prediction reports cancellation.
    static KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                               std::span<const float> styleTimbre, float speed,
                                               KokoroAneStageModels& store, std::stop_token stop = {});

    // Frame counts for the predicted durations: rounded half away from zero and held to 1...2000
    // (in floating point, so that no value is converted out of range). Throws
    // nonFiniteModelOutput(postAlbert, duration) for a NaN or an infinity.
    static std::vector<std::int32_t> roundedDurations(std::span<const float> durations);
};

// The chunks of one request joined in order: samples, ids and durations appended, counts and
// timings summed, the first sample rate (24000 for none), the fast vocoder only when every chunk
// used it.
KokoroAneSynthesisResult mergeSynthesisResults(std::vector<KokoroAneSynthesisResult> results);

}  // namespace vocalith
