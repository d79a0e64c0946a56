/*
 * Covers the arithmetic between the encoder and the decoder. The bucket fixes how long the
 * encoder's padded input is, `encoderRows` copies `enc_out` into plain float rows, and
 * `continuousIntegrateAndFire` merges those rows by weight into the embeddings the decoder takes.
 * Input that is too small or uneven throws before it is used.
 */
#include "Vocalith/recognition/recognizers/paraformer/ParaformerConfig.h"

#include <algorithm>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"

namespace vocalith {

using platform::ml::MLMultiArrayDataType;

std::int64_t ParaformerConfig::pickEncoderBucket(std::int64_t frames) { return firstBucketAtLeast(encoderBuckets, frames); }

// Weights add up until they reach 1, and each crossing closes one token. The crossing frame is
// split: with weights 0.6 and 0.7 the sum is 1.3, so the token gets 0.6 of row 0 and 0.4 of row 1,
// and 0.3 of row 1 opens the next. A step closes at most one token.
EncoderRows continuousIntegrateAndFire(const EncoderRows& hidden, std::span<const float> alphas) {
    const std::size_t frames = hidden.size();
    if (alphas.size() < frames)
        throw ASRError::processingFailed("Paraformer integrate-and-fire has " + std::to_string(alphas.size()) +
                                         " weights for " + std::to_string(frames) + " frames");
    const std::size_t width = frames == 0 ? std::size_t(ParaformerConfig::encoderDim) : hidden.front().size();
    const std::vector<float> tailRow(width, 0.0f);
    EncoderRows embeddings;
    float integrate = 0.0f;
    std::vector<float> accumulator(width, 0.0f);
    // The extra step at `t == frames` adds weight 0.45 on a zero row, so a remainder of 0.6
    // reaches 1.05 and still yields a token, while 0.5 is dropped.
    for (std::size_t t = 0; t <= frames; ++t) {
        const float a = t < frames ? alphas[t] : ParaformerConfig::cifTailThreshold;
        const auto& row = t < frames ? hidden[t] : tailRow;
        if (row.size() != width) throw ASRError::processingFailed("Paraformer encoder rows differ in width");
        integrate += a;
        if (integrate >= ParaformerConfig::cifThreshold) {
            integrate -= ParaformerConfig::cifThreshold;
            const float completing = a - integrate;
            for (std::size_t d = 0; d < width; ++d) accumulator[d] += completing * row[d];
            embeddings.push_back(accumulator);
            for (std::size_t d = 0; d < width; ++d) accumulator[d] = integrate * row[d];
        } else {
            for (std::size_t d = 0; d < width; ++d) accumulator[d] += a * row[d];
        }
    }
    return embeddings;
}

EncoderRows encoderRows(const platform::ml::MLMultiArray& output, std::int64_t frames, std::int64_t dim) {
    if (frames <= 0) return {};
    const auto& shape = output.shape();
    const auto& strides = output.strides();
    const auto type = output.dataType();
    const bool half = type != MLMultiArrayDataType::float32;
    const std::int64_t stride = strides.size() >= 2 ? strides[1] : 0;
    // Values per row without stride padding: a {1, 512, 512} output gives 262144 / 512 = 512.
    const std::int64_t rowValues = shape.size() >= 2 && shape[0] > 0 && shape[1] > 0 ? output.count() / (shape[0] * shape[1]) : 0;
    // One past the last element read, so padding after the final row isn't demanded: 3 rows at
    // stride 512 need 2 x 512 + 512 = 1536 elements.
    const auto reach = (frames - 1) * stride + dim;
    // The order matters: a negative stride ends the test before `reach` is cast to unsigned. Types
    // other than the two floats stop here, so `half` below can only mean float16.
    const bool fits = shape.size() >= 2 && shape[1] >= frames && rowValues >= dim && stride >= 0 &&
                      (type == MLMultiArrayDataType::float32 || type == MLMultiArrayDataType::float16) &&
                      static_cast<std::size_t>(reach) * platform::ml::elementSize(type) <= output.byteLength();
    if (!fits)
        throw ASRError::processingFailed("Paraformer encoder's `enc_out` " + output.description() + " holds no " +
                                         std::to_string(frames) + " rows of " + std::to_string(dim) + " values");
    EncoderRows rows(static_cast<std::size_t>(frames), std::vector<float>(static_cast<std::size_t>(dim)));
    for (std::int64_t t = 0; t < frames; ++t) {
        auto& row = rows[static_cast<std::size_t>(t)];
        if (half) {
            platform::ml::convertHalfToFloat(static_cast<const platform::ml::Float16*>(output.dataPointer()) + t * stride,
                                             row.data(), row.size());
        } else {
            const float* from = static_cast<const float*>(output.dataPointer()) + t * stride;
            std::copy(from, from + dim, row.begin());
        }
    }
    return rows;
}

}  // namespace vocalith
