#pragma once
// The Paraformer recognizer's fixed numbers and the arithmetic that touches no model: the encoder
// bucket, integrate-and-fire (how many tokens the decoder predicts, and their embeddings) and the
// encoder's output read as rows.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

namespace ParaformerConfig {
inline constexpr std::int64_t sampleRate = 16000;
inline constexpr float waveformScale = 32768.0f;
inline constexpr std::int64_t featureDim = 560;
inline constexpr std::int64_t encoderDim = 512;
inline constexpr std::array<std::int64_t, 5> encoderBuckets{128, 256, 512, 1024, 1800};
inline constexpr std::int64_t decoderEncFrames = 512;
inline constexpr std::int64_t decoderMaxTokens = 128;
inline constexpr std::int64_t blankId = 0;
inline constexpr std::int64_t sosId = 1;
inline constexpr std::int64_t eosId = 2;
inline constexpr float cifThreshold = 1.0f;
inline constexpr float cifTailThreshold = 0.45f;

// The first bucket of at least `frames`; 1800 above them all.
std::int64_t pickEncoderBucket(std::int64_t frames);
}  // namespace ParaformerConfig

using EncoderRows = std::vector<std::vector<float>>;

// One embedding per token from T rows and their weights (at least T; the first T used).
EncoderRows continuousIntegrateAndFire(const EncoderRows& hidden, std::span<const float> alphas);

// T rows of `dim` values of the encoder's output, row t at t x its second stride (float32, or
// float16 widened). Throws ASRError.processingFailed when the output is too small for them.
EncoderRows encoderRows(const platform::ml::MLMultiArray& output, std::int64_t frames, std::int64_t dim);

}  // namespace vocalith
