#pragma once
// The host work between the StyleTTS2 model stages, on flat row-major float arrays (C × N holds C
// rows of N values), and the moves into and out of multi-arrays. Sizes that disagree with the
// arrays are programming errors: they throw std::invalid_argument and nothing is read.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

namespace StyleTTS2GlueOps {

// T durations of "duration_logits" [1, T, C]: Σ_c sigmoid, rounded half away from zero, at least
// 1. Throws StyleTTS2Error.invalidTensorShape for an array that is not three-dimensional.
std::vector<std::int64_t> roundDurations(const platform::ml::MLMultiArray& logits);

struct Alignment {
    std::vector<float> matrix;  // N × F
    std::int64_t totalFrames = 0;
    bool operator==(const Alignment&) const = default;
};
// Token i owns frames o_i … o_i + d_i − 1, o_i being the sum of the durations before it.
Alignment buildAlignmentMatrix(const std::vector<std::int64_t>& durations);

// F, the sum of the durations, under the checks buildAlignmentMatrix makes.
std::int64_t alignedFrames(const std::vector<std::int64_t>& durations);

// features (C × N) · alignment (N × F), by cblas_sgemm.
std::vector<float> matmulAligned(const std::vector<float>& features, std::int64_t channels, std::int64_t realN,
                                 const std::vector<float>& alignment, std::int64_t totalFrames);

// R × K → K × R.
std::vector<float> transposeLast2D(const std::vector<float>& input, std::int64_t rows, std::int64_t cols);

// Every channel one frame later: the first frame repeated, the last dropped.
std::vector<float> hifiganShift(const std::vector<float>& input, std::int64_t channels, std::int64_t frames);

// hifiganShift(features · buildAlignmentMatrix(durations)) without the N × F matrix: every frame
// takes its token's value, which is what the product gives for finite features. `features` holds
// C × N values, or N × C when `tokenMajor` (read as transposeLast2D of them). A non-finite value
// spreads through the product's zero terms, so such features take the product itself.
std::vector<float> alignAndShift(const std::vector<float>& features, std::int64_t channels, std::int64_t realN,
                                 bool tokenMajor, const std::vector<std::int64_t>& durations);

struct BlendedStyle {
    std::vector<float> ref128;
    std::vector<float> s128;
    bool operator==(const BlendedStyle&) const = default;
};
// First halves mixed with alpha, second halves with beta; both inputs hold 256 values.
BlendedStyle blendStyle(const std::vector<float>& sPred256, const std::vector<float>& refS256, float alpha,
                        float beta);

}  // namespace StyleTTS2GlueOps

namespace StyleTTS2MultiArray {

// A contiguous array of the shape holding the values in order (exactly one value for an empty
// shape). The model layer's error on a failed creation passes through.
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32(const std::vector<float>& values,
                                                        const std::vector<std::int64_t>& shape);
std::shared_ptr<platform::ml::MLMultiArray> makeInt32(const std::vector<std::int32_t>& values,
                                                      const std::vector<std::int64_t>& shape);

// Every element as a 32-bit float in logical row-major order. Packed arrays are read as one run;
// padded ones through their strides.
std::vector<float> extractFloats(const platform::ml::MLMultiArray& array);

std::vector<std::int64_t> shape(const platform::ml::MLMultiArray& array);

}  // namespace StyleTTS2MultiArray

}  // namespace vocalith
