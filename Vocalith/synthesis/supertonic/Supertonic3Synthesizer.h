#pragma once
// One chunk of text in one language and one voice style to mono audio at the configuration's rate:
// character ids, a predicted duration, the text embedding, a Gaussian latent of that length refined
// over the flow-matching steps by the vector estimator (padded to its bucket and cropped back),
// and the vocoder's waveform cut to the duration. The glue between the four models lives here;
// the models and the configuration come from the store, read one look-up at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/supertonic/Supertonic3ModelStore.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

struct Supertonic3Synthesizer {
    struct Result {
        std::vector<float> samples;
        float duration = 0;  // seconds, after the speed scaling
    };

    AppLogger logger{"Supertonic3Synthesizer"};
    std::shared_ptr<Supertonic3ModelStore> store;
    Supertonic3UnicodeProcessor processor;

    // Throws Supertonic3Error: refuses a negative step count and a text whose tagged form passes
    // the models' 128 positions before any model runs, and a predicted duration whose samples do
    // not fit 32 bits before any noise is drawn.
    Result synthesize(const std::string& text, const std::string& language, const Supertonic3VoiceStyle& style,
                      std::int64_t totalSteps, float speed) const;

    // synthesize() up to its last copy: the vocoder's output as the model gave it and how many of
    // its first values are the chunk's samples, for a caller that copies them once into a buffer
    // of its own (the manager's join).
    struct Waveform {
        std::shared_ptr<platform::ml::MLMultiArray> wav;
        std::int64_t samples = 0;
        float duration = 0;  // seconds, after the speed scaling
        // Appends the samples to `out`.
        void appendTo(std::vector<float>& out) const;
    };
    Waveform synthesizeWaveform(const std::string& text, const std::string& language,
                                const Supertonic3VoiceStyle& style, std::int64_t totalSteps, float speed) const;

    // The steps' building blocks, public for their tests.
    struct NoisyLatent {
        std::vector<float> noise;  // B x C x L, frames past an item's length zero
        std::vector<float> mask;   // B x L
        std::int64_t batch = 0, channels = 0, length = 0;
    };
    // Samples of a duration at `sampleRate`, truncated toward zero; invalid ones (not finite, or
    // past 2^31 - 1) give -1.
    static std::int64_t wavLength(float duration, std::int64_t sampleRate);
    // L for the durations: the frames the longest one needs.
    static std::int64_t latentLength(const std::vector<float>& durations, std::int64_t sampleRate,
                                     std::int64_t baseChunkSize, std::int64_t chunkCompressFactor);
    static NoisyLatent sampleNoisyLatent(const std::vector<float>& durations, std::int64_t sampleRate,
                                         std::int64_t baseChunkSize, std::int64_t chunkCompressFactor,
                                         std::int64_t latentDim);
    static std::vector<float> latentMask(const std::vector<std::int64_t>& lengths, std::int64_t maxLength);
    // An estimator output as the next step's latent: itself when it is float32 of `expectedShape`,
    // else its values in a new float32 array of that shape; a wrong element count throws.
    static std::shared_ptr<platform::ml::MLMultiArray> conformLatent(
        const std::shared_ptr<platform::ml::MLMultiArray>& output, const std::vector<std::int64_t>& expectedShape);
    template <class T>
    static std::shared_ptr<platform::ml::MLMultiArray> makeTensor(const std::vector<T>& values,
                                                                  const std::vector<std::int64_t>& shape);
};

}  // namespace vocalith
