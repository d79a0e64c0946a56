/*
 * Turns token ids into audio samples with two model runs. The encoder yields a mean and a log
 * deviation per channel and token, plus a log duration per token; durations() turns the latter
 * into whole frames, and their sum picks the synthesizer bucket. sampleLatents() then spreads each
 * token's statistics over its frames with seeded noise, and finishAudio() trims, fades and clamps
 * the second model's output. The store must have its encoder loaded before synthesize() is called.
 */
#include "Vocalith/synthesis/inflect/InflectSynthesizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Vocalith/synthesis/inflect/InflectConstants.h"
#include "Vocalith/synthesis/inflect/InflectError.h"
#include "Vocalith/synthesis/inflect/InflectMultiArray.h"
#include "Vocalith/synthesis/inflect/InflectNoise.h"

namespace vocalith {

namespace {

constexpr std::int64_t tokensIn = InflectConstants::encoderTokens;

// The shortest text that reads back as the same float, such as "0.1" for 0.1f. to_chars writes no
// terminating zero, so the length comes from result.ptr.
std::string shortest(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A model output smaller than the code reads would be read past its end.
void requireCount(const std::vector<float>& values, const std::string& name, std::size_t needed) {
    if (values.size() < needed) {
        throw InflectError::predictionFailed("output '" + name + "' has " + std::to_string(values.size()) +
                                             " values, expected " + std::to_string(needed));
    }
}

}  // namespace

std::vector<std::int64_t> InflectSynthesizer::durations(const std::vector<float>& logw, std::size_t count, float speed) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const float r = 1.0f / speed;
    std::vector<std::int64_t> frames(count, 0);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Rounding up gives a token with any positive predicted length at least one frame. With
        // logw = 1, speed 1 gives ceil(2.718) = 3 frames and speed 2 gives ceil(1.359) = 2. A
        // negative speed makes the product zero or less, which counts as 0 frames.
        const float d = std::ceil(r * std::exp(logw[i]));
        if (std::isnan(d)) throw InflectError::predictionFailed("output 'logw' is not finite");
        // Saturated, so that the conversion stays defined for any value (infinity included).
        const std::int64_t value = d <= 0 ? 0 : d >= 0x1p63f ? most : static_cast<std::int64_t>(d);
        frames[i] = value;
        // Compares against the remaining room instead of adding first, because signed overflow is
        // undefined. A saturated total still exceeds maxFrames and is refused below.
        total = total > most - value ? most : total + value;
    }
    if (total > InflectConstants::maxFrames) throw InflectError::durationOverflow(total, InflectConstants::maxFrames);
    return frames;
}

void InflectSynthesizer::sampleLatents(const std::vector<float>& means, const std::vector<float>& logStds,
                                       const std::vector<std::int64_t>& durations, std::int64_t channels,
                                       std::int64_t bucket, float noiseScale, std::uint64_t seed, std::span<float> z,
                                       std::span<float> mask) {
    // The draws go frame by frame, every channel of a frame in turn: frame t's channel c is the
    // (t × C + c)-th. They are made a few frames at a time, into a buffer that stays in cache.
    constexpr std::int64_t framesPerBlock = 32;
    // Holds one block with the channels of a frame side by side, whereas z keeps all frames of a
    // channel together. With 4 channels and a bucket of 256, channel 2 of frame 10 is draw 42 but
    // lands in z[2 × 256 + 10] = z[522].
    std::vector<float> draws(static_cast<std::size_t>(framesPerBlock * channels));
    InflectNoise noise(seed);
    std::int64_t t = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        const std::int64_t d = durations[i];
        // A token without frames takes no draws and leaves t alone. Durations {2, 0, 3} put the
        // first token in frames 0 and 1 and the third in frames 2 to 4, and t ends at 5. The
        // durations must add up to no more than `bucket`, or the writes would run past z and mask.
        if (d < 1) continue;
        std::fill_n(mask.begin() + t, d, 1.0f);
        for (std::int64_t first = 0; first < d; first += framesPerBlock) {
            const std::int64_t count = std::min(framesPerBlock, d - first);
            // Splitting into blocks doesn't change the sequence: fill() carries an unused second
            // value of a pair over to its next call. Padding frames take no draws either, so the
            // noise doesn't depend on the bucket size.
            noise.fill(draws.data(), static_cast<std::size_t>(count * channels));
            for (std::int64_t c = 0; c < channels; ++c) {
                // The token's deviation is the same for every one of its frames.
                const float mean = means[c * tokensIn + i];
                const float deviation = std::exp(logStds[c * tokensIn + i]);
                float* row = z.data() + c * bucket + t + first;
                const float* epsilon = draws.data() + c;
                for (std::int64_t f = 0; f < count; ++f) row[f] = mean + noiseScale * (epsilon[f * channels] * deviation);
            }
        }
        t += d;
    }
    // Every frame before t was written; the rest of the bucket is silence.
    for (std::int64_t c = 0; c < channels; ++c) std::fill(z.begin() + c * bucket + t, z.begin() + (c + 1) * bucket, 0.0f);
    std::fill(mask.begin() + t, mask.begin() + bucket, 0.0f);
}

void InflectSynthesizer::finishAudio(std::vector<float>& audio, std::int64_t frames) {
    // Cuts off what the model produced for the bucket's padding frames. Audio that is already
    // shorter stays as it is and is not extended.
    const auto limit = static_cast<std::size_t>(frames * InflectConstants::hopLength);
    if (audio.size() > limit) audio.resize(limit);
    const std::size_t m = audio.size();
    if (m >= 2) {
        const auto fade = static_cast<std::size_t>(InflectConstants::edgeFadeMs * InflectConstants::sampleRate / 1000.0);
        // Half the length at most, so the two fades never overlap: with 5 samples each covers up
        // to 2 and the middle one keeps its level.
        const std::size_t length = std::min(m / 2, fade);
        for (std::size_t k = 0; k < length; ++k) {
            // Starts at 0 and stays below 1. For a length of 4 the gains are 0, 0.25, 0.5 and
            // 0.75, so the very first and very last samples become silent.
            const float g = static_cast<float>(k) / static_cast<float>(length);
            audio[k] *= g;
            audio[m - 1 - k] *= g;
        }
    }
    for (float& sample : audio) sample = std::clamp(sample, -1.0f, 1.0f);
}

std::vector<float> InflectSynthesizer::synthesize(const std::vector<std::int32_t>& tokenIds, float noiseScale,
                                                  float speed, std::uint64_t seed) const {
    const std::size_t n = tokenIds.size();
    if (n < 1 || n > static_cast<std::size_t>(tokensIn)) {
        throw InflectError::inputProcessingFailed("token count " + std::to_string(n) + " out of range (1...512)");
    }
    // 1 / 0 and 1 / NaN would give durations no integer can hold.
    if (speed == 0 || std::isnan(speed)) {
        throw InflectError::inputProcessingFailed("speed must be non-zero, got " + shortest(speed));
    }
    // The encoder takes a fixed number of tokens, so the ids are padded with 0 and the mask marks
    // the real ones: three tokens give 1, 1, 1 and then zeros.
    std::vector<std::int32_t> ids(tokensIn, 0);
    std::copy(tokenIds.begin(), tokenIds.end(), ids.begin());
    std::vector<float> mask(tokensIn, 0.0f);
    std::fill_n(mask.begin(), n, 1.0f);

    const auto encoder = store_->encoder();
    const auto encoded = runInflectModel(*encoder, {{"tokens", inflectInt32Array(ids, {1, tokensIn})},
                                                    {"x_mask", inflectFloat32Array(mask, {1, 1, tokensIn})}});
    const std::int64_t channels = InflectConstants::interChannels(variant_);
    // Both statistics are indexed as channel × tokensIn + token, so even a short text needs the
    // full table. logw is read only for the first n tokens and is checked against n.
    const auto statistics = static_cast<std::size_t>(channels * tokensIn);
    const auto means = readFloatOutput(*encoded, "m_p");
    requireCount(means, "m_p", statistics);
    const auto logStds = readFloatOutput(*encoded, "logs_p");
    requireCount(logStds, "logs_p", statistics);
    const auto logw = readFloatOutput(*encoded, "logw");
    requireCount(logw, "logw", n);

    const auto frames = durations(logw, n, speed);
    // This sum can't overflow, since durations() has already refused totals above maxFrames.
    std::int64_t total = 0;
    for (std::int64_t d : frames) total += d;
    // Reached when every token rounds to 0 frames, for example with a negative speed.
    if (total < 1) throw InflectError::inputProcessingFailed("predicted zero total duration");

    const auto [model, bucket] = store_->synthesizer(total);
    // The latents are sampled straight into the model's input arrays.
    const auto z = platform::ml::MLMultiArray::makeForOverwrite({1, channels, bucket}, platform::ml::MLMultiArrayDataType::float32);
    // Both arrays start unwritten; sampleLatents() fills them completely, padding included, before
    // the model sees them.
    const auto yMask = platform::ml::MLMultiArray::makeForOverwrite({1, 1, bucket}, platform::ml::MLMultiArrayDataType::float32);
    sampleLatents(means, logStds, frames, channels, bucket, noiseScale, seed,
                  {z->data<float>(), static_cast<std::size_t>(channels * bucket)},
                  {yMask->data<float>(), static_cast<std::size_t>(bucket)});
    const auto result = runInflectModel(*model, {{"z_p", z}, {"y_mask", yMask}});
    // Samples past the frames are cut anyway: only those kept are read.
    auto audio = readFloatOutput(*result, "audio", static_cast<std::size_t>(total * InflectConstants::hopLength));
    finishAudio(audio, total);
    return audio;
}

}  // namespace vocalith
