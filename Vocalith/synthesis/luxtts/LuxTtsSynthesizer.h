#pragma once
// One LuxTTS pass: prompt and text token ids and 24 kHz prompt audio in, 48 kHz speech of the
// text in the prompt's voice out. The text encoder embeds the tokens, the flow-matching decoder
// turns seeded noise into mel frames in four anchored Euler steps conditioned on the prompt's
// mel, and the vocoder of the smallest fitting bucket turns the generated frames into audio.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsModelStore.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

struct LuxTtsSynthesisResult {
    std::vector<float> samples;  // mono, within [-1, 1]
    std::int64_t sampleRate = 0;
    std::int64_t promptFrames = 0;
    std::int64_t generatedFrames = 0;
    std::int64_t featuresLength = 0;
    std::int64_t redraws = 0;
    std::int64_t residualPauses = 0;
    bool operator==(const LuxTtsSynthesisResult&) const = default;
};

// Keeps nothing between passes; two passes on one store share the loaded models only. The store
// is asked for each model when the pass reaches it, so a store unloaded meanwhile makes the later
// stage fail with LuxTtsError::notInitialized.
class LuxTtsSynthesizer {
public:
    LuxTtsSynthesizer(AppLogger logger, std::shared_ptr<LuxTtsModelStore> store);

    // Throws LuxTtsError. Token ids must fit the encoder's 32-bit input (tokenizerFailed otherwise,
    // before any model runs).
    LuxTtsSynthesisResult synthesize(std::span<const std::int64_t> promptTokens, std::span<const std::int64_t> textTokens,
                                     std::span<const float> promptAudio, float speed, std::uint64_t seed) const;

    // A new array of the shape, every element 0; a failure is inferenceFailed at "allocation".
    static std::shared_ptr<platform::ml::MLMultiArray> makeZeroedArray(std::vector<std::int64_t> shape,
                                                                       platform::ml::MLMultiArrayDataType dataType);
    // The model's outputs; any failure is inferenceFailed at `stage` with the error's text.
    static std::shared_ptr<platform::ml::MLFeatureProvider> runModel(
        const platform::ml::MLModel& model, const std::string& stage,
        const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& features);
    // Copies rows x columns values of the first block of a float32 output (row r from r times the
    // second-to-last stride) into `buffer`, which holds at least that many. Any other layout is
    // inferenceFailed at `stage` with an "unexpected output layout" text naming it.
    static void readRows(const platform::ml::MLMultiArray& array, float* buffer, std::int64_t rows,
                         std::int64_t columns, const std::string& stage);

    // The initial state: `count` standard normal values from the SplitMix64 stream of `seed`
    // (0 stands for 0xdeadbeefcafebabe), two draws each, the cosine of the Box-Muller pair.
    static std::vector<float> noise(std::uint64_t seed, std::int64_t count);
    // The same values written to `out`.
    static void fillNoise(std::uint64_t seed, float* out, std::int64_t count);

    const std::shared_ptr<LuxTtsModelStore>& store() const noexcept { return store_; }

private:
    AppLogger logger_;
    std::shared_ptr<LuxTtsModelStore> store_;
};

namespace luxtts {
// A Float as the engine's messages print it: the shortest text that reads back to the same value,
// with ".0" after a whole number ("0.0", "1.0", "-1.0", "0.75", "nan", "inf").
std::string floatText(float value);
}  // namespace luxtts

}  // namespace vocalith
