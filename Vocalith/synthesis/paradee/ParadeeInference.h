#pragma once
// One piece of Paradee token ids to audio: the text model's durations and features, the features
// stretched to frame rate, seeded noise at the audio rate and the acoustic model's waveform. No
// state is kept between calls.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/synthesis/inflect/InflectNoise.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Standard normal values from SplitMix64 feeding Box–Muller, in single precision after the integer
// step: Inflect's 24-bit uniforms in (0, 1] (a seed of 0 replaced by the SplitMix64 increment),
// cosine and sine of one pair, θ = u2 × 6.283185f (Inflect's own θ differs in the last bit).
class ParadeeNoise {
public:
    static constexpr std::uint64_t increment = InflectNoise::increment;

    explicit ParadeeNoise(std::uint64_t seed) noexcept : uniforms_(seed) {}

    // (top 24 bits of a draw + 1) / 2^24.
    float nextUniform() noexcept { return uniforms_.nextUniform(); }
    // `count` values; an odd count drops the sine of the last pair.
    void fill(float* out, std::size_t count) noexcept;

    static std::vector<float> generate(std::uint64_t seed, std::size_t count);

private:
    InflectNoise uniforms_;
};

// The piece's samples, 600 per acoustic frame. Throws ParadeeError, or the array builder's error.
std::vector<float> paradeeSynthesizePiece(std::span<const std::int32_t> ids, std::uint64_t seed,
                                          const platform::ml::MLModel& textModel,
                                          const platform::ml::MLModel& acousticModel, float speed);

std::shared_ptr<platform::ml::MLFeatureProvider> paradeePredict(
    const platform::ml::MLModel& model, const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& inputs);

// The output as rows × columns floats, row-major, read through the array's strides (padded rows
// included). Throws predictionFailed for a missing output, another element type or another size.
std::vector<float> paradeeOutputMatrix(const platform::ml::MLFeatureProvider& outputs, const std::string& name,
                                       std::int64_t rows, std::int64_t columns);

// max(1, round-half-even(d / speed)) per token, the quotient in single precision. Throws
// predictionFailed for a duration that is not a number; a quotient beyond any frame count gives
// INT64_MAX, which the piece's frame cap then refuses.
std::vector<std::int64_t> paradeeFrameCounts(std::span<const float> durations, float speed);

// The sum of the counts, stopping at INT64_MAX instead of wrapping.
std::int64_t paradeeTotalFrames(std::span<const std::int64_t> frames) noexcept;

// Channel-major C × T values to C × F: token j's value repeated frames[j] times in every channel.
std::vector<float> paradeeRepeatByDurations(std::span<const float> values, std::int64_t channels,
                                            std::span<const std::int64_t> frames);
// The same written over `out`, which holds C × F values.
void paradeeRepeatByDurations(std::span<const float> values, std::int64_t channels,
                              std::span<const std::int64_t> frames, float* out);

}  // namespace vocalith
