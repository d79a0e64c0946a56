/*
 * Turns token ids into audio samples with two models run one after the other. The text model gives
 * a duration and feature columns for each token; durations become whole frame counts, and each
 * column is repeated for its frames. The acoustic model then receives the stretched features
 * together with seeded noise. Outputs of both models are read through one function that checks
 * type and shape, and the frame total has to be checked before any buffer is sized from it.
 */
#include "Vocalith/synthesis/paradee/ParadeeInference.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "Vocalith/synthesis/inflect/InflectMultiArray.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/paradee/ParadeeConstants.h"
#include "Vocalith/synthesis/paradee/ParadeeError.h"

namespace vocalith {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// This is one float step below the value nearest to 2π, which has the bits 0x40C90FDB. Replacing
// it with a more precise constant would change the range handed to the noise generator.
constexpr float twoPi = std::bit_cast<float>(0x40C90FDAu);  // 6.283185f

// Gives the fewest digits that read back as the same float, so 0.1f prints as 0.1. to_chars writes
// no terminating zero, hence the string is built from the end pointer.
std::string shortest(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Elements a shape holds, or -1 when the count does not fit in 64 bits.
std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
    // A negative dimension also gives -1, which can never equal a real element count, so the
    // caller's comparison refuses such a shape. A zero dimension gives 0.
    std::int64_t count = 1;
    for (const std::int64_t d : shape)
        if (d < 0 || __builtin_mul_overflow(count, d, &count)) return -1;
    return count;
}

// Row-major without gaps (axes of one element may have any stride).
bool isPacked(const std::vector<std::int64_t>& shape, const std::vector<std::int64_t>& strides) {
    // Works from the last axis outwards: shape {2, 3} needs stride 1 on the last axis and 3 on the
    // first.
    std::int64_t expected = 1;
    for (auto axis = static_cast<std::ptrdiff_t>(shape.size()) - 1; axis >= 0; --axis) {
        if (shape[axis] != 1 && strides[axis] != expected) return false;
        expected *= shape[axis];
    }
    return true;
}

}  // namespace

void ParadeeNoise::fill(float* out, std::size_t count) noexcept { uniforms_.fill(out, count, twoPi); }

// Seeds a new generator for each call, as paradeeSynthesizePiece does for its noise input.
std::vector<float> ParadeeNoise::generate(std::uint64_t seed, std::size_t count) {
    std::vector<float> values(count);
    ParadeeNoise(seed).fill(values.data(), count);
    return values;
}

std::shared_ptr<MLFeatureProvider> paradeePredict(const MLModel& model,
                                                  const std::map<std::string, std::shared_ptr<MLMultiArray>>& inputs) {
    // The provider is built inside the try as well, so a failure to wrap the inputs is reported in
    // the same way as a failed prediction.
    try {
        const platform::ml::MLDictionaryFeatureProvider provider(inputs);
        return compatPrediction(model, provider);
    } catch (...) {
        throw ParadeeError::predictionFailed(platform::errorFromException(std::current_exception())->description());
    }
}

std::vector<float> paradeeOutputMatrix(const MLFeatureProvider& outputs, const std::string& name, std::int64_t rows,
                                       std::int64_t columns) {
    const auto array = multiArrayOutput(outputs, name);
    if (!array) throw ParadeeError::predictionFailed("missing output '" + name + "'");
    if (array->dataType() != MLMultiArrayDataType::float32)
        throw ParadeeError::predictionFailed("output '" + name + "' is not float32");
    const auto& shape = array->shape();
    // Only the last axis and the total are fixed, so {224, 5} and {1, 224, 5} both pass as 224
    // rows of 5, while {5, 224} is refused. The test for an empty shape must come first because
    // back() needs an element.
    if (shape.empty() || shape.back() != columns || elementCount(shape) != rows * columns)
        throw ParadeeError::predictionFailed("output '" + name + "' has shape " + platform::ml::describeShape(shape) +
                                             ", expected " + std::to_string(rows) + "\u00D7" + std::to_string(columns));

    std::vector<float> result(static_cast<std::size_t>(rows * columns));
    if (result.empty()) return result;
    const float* data = array->data<float>();
    const auto& strides = array->strides();
    if (isPacked(shape, strides)) {
        std::memcpy(result.data(), data, result.size() * sizeof(float));
        return result;
    }
    // A row is one index over every axis but the last, each axis taken with its own stride: for
    // the usual layouts this is row × the second-to-last stride, and an odd layout is still read
    // inside its storage.
    const std::int64_t columnStride = strides.back();
    const std::size_t leading = shape.size() - 1;
    std::vector<std::int64_t> index(leading, 0);
    std::int64_t rowOffset = 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        float* row = result.data() + r * columns;
        const float* source = data + rowOffset;
        if (columnStride == 1) std::memcpy(row, source, static_cast<std::size_t>(columns) * sizeof(float));
        else
            for (std::int64_t c = 0; c < columns; ++c) row[c] = source[c * columnStride];
        // Steps the index like an odometer. With leading axes {2, 3} and strides {40, 10} the row
        // offsets are 0, 10, 20, 40, 50, 60: after the third row the inner axis takes back its 30
        // and the outer one adds 40.
        for (auto axis = static_cast<std::ptrdiff_t>(leading) - 1; axis >= 0; --axis) {
            rowOffset += strides[axis];
            if (++index[axis] < shape[axis]) break;
            rowOffset -= strides[axis] * shape[axis];
            index[axis] = 0;
        }
    }
    return result;
}

std::vector<std::int64_t> paradeeFrameCounts(std::span<const float> durations, float speed) {
    // Past this the quotient no longer fits the frame count's type; any such token exceeds the cap.
    constexpr float beyond = 9223372036854775808.0f;  // 2^63
    std::vector<std::int64_t> frames(durations.size());
    for (std::size_t j = 0; j < durations.size(); ++j) {
        // Only NaN is refused here; an infinite duration goes on and is clamped below.
        if (std::isnan(durations[j])) throw ParadeeError::predictionFailed("output 'duration' is not finite");
        const float quotient = durations[j] / speed;
        // The order matters: converting a float outside the 64-bit range to an integer is
        // undefined, so large quotients are caught before the cast. In the default rounding mode
        // halves go to the even number, so a duration of 5 at speed 2 gives 2.5 and then 2 frames.
        if (!(quotient >= 1.0f)) frames[j] = 1;  // rounds to 1 or less, including -inf and 0/0
        else if (quotient >= beyond) frames[j] = std::numeric_limits<std::int64_t>::max();
        else frames[j] = static_cast<std::int64_t>(std::nearbyintf(quotient));
    }
    return frames;
}

// Stops at the largest value on overflow, so an enormous total still fails the caller's limit
// check instead of wrapping to a negative number that would pass it.
std::int64_t paradeeTotalFrames(std::span<const std::int64_t> frames) noexcept {
    std::int64_t total = 0;
    for (const std::int64_t f : frames)
        if (__builtin_add_overflow(total, f, &total)) return std::numeric_limits<std::int64_t>::max();
    return total;
}

std::vector<float> paradeeRepeatByDurations(std::span<const float> values, std::int64_t channels,
                                            std::span<const std::int64_t> frames) {
    // The total must already be bounded, since a saturated one would overflow this product.
    std::vector<float> result(static_cast<std::size_t>(channels * paradeeTotalFrames(frames)));
    paradeeRepeatByDurations(values, channels, frames, result.data());
    return result;
}

void paradeeRepeatByDurations(std::span<const float> values, std::int64_t channels,
                              std::span<const std::int64_t> frames, float* out) {
    const auto tokens = static_cast<std::int64_t>(frames.size());
    for (std::int64_t c = 0; c < channels; ++c) {
        // Values are stored channel by channel, one per token, and out runs on from one channel to
        // the next. With 2 channels, values {1, 2, 3, 4} and frames {2, 1} the output is 1, 1, 2,
        // 3, 3, 4, so out needs room for channels times the frame total.
        const float* in = values.data() + c * tokens;
        for (std::int64_t j = 0; j < tokens; ++j) out = std::fill_n(out, frames[j], in[j]);
    }
}

std::vector<float> paradeeSynthesizePiece(std::span<const std::int32_t> ids, std::uint64_t seed,
                                          const MLModel& textModel, const MLModel& acousticModel, float speed) {
    namespace C = ParadeeConstants;
    const auto tokens = static_cast<std::int64_t>(ids.size());
    constexpr std::int64_t maxTokens = C::maxPhonemeLength + 2;
    if (tokens < 3 || tokens > maxTokens)
        throw ParadeeError::inputProcessingFailed("token count " + std::to_string(tokens) + " out of range (3..." +
                                                  std::to_string(maxTokens) + ")");
    // Written as a negation so that NaN is refused along with zero and negative speeds.
    if (!(speed > 0)) throw ParadeeError::inputProcessingFailed("speed must be > 0, got " + shortest(speed));

    const auto text = paradeePredict(textModel, {{"input_ids", inflectInt32Array(ids, {1, tokens})}});
    const auto durations = paradeeOutputMatrix(*text, "duration", 1, tokens);
    const auto prosody = paradeeOutputMatrix(*text, "d", C::prosodyChannels, tokens);
    const auto textFeatures = paradeeOutputMatrix(*text, "asr_tok", C::textChannels, tokens);

    const auto frames = paradeeFrameCounts(durations, speed);
    const std::int64_t total = paradeeTotalFrames(frames);
    // Checked before the products below: at the limit of 4000 frames the noise has 2400000
    // samples, while a saturated total would overflow.
    if (total > C::maxFrames) throw ParadeeError::durationOverflow(total, C::maxFrames);

    // The acoustic model's inputs are written in place.
    const std::int64_t samples = C::samplesPerFrame * total;
    const auto en = MLMultiArray::makeForOverwrite({1, C::prosodyChannels, total}, MLMultiArrayDataType::float32);
    const auto asr = MLMultiArray::makeForOverwrite({1, C::textChannels, total}, MLMultiArrayDataType::float32);
    const auto noise = MLMultiArray::makeForOverwrite({1, 1, samples}, MLMultiArrayDataType::float32);
    // The two repeats and the noise fill together write each element of the three arrays, which is
    // needed because their earlier contents are not to be relied on.
    paradeeRepeatByDurations(prosody, C::prosodyChannels, frames, en->data<float>());
    paradeeRepeatByDurations(textFeatures, C::textChannels, frames, asr->data<float>());
    ParadeeNoise(seed).fill(noise->data<float>(), static_cast<std::size_t>(samples));

    const auto audio = paradeePredict(acousticModel, {{"en", en}, {"asr", asr}, {"noise", noise}});
    // The audio must have exactly 600 samples per frame, so 10 frames must give 6000.
    return paradeeOutputMatrix(*audio, "audio", 1, samples);
}

}  // namespace vocalith
