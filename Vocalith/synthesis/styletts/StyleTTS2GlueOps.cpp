/*
 * Supplies the arithmetic that runs between the model stages: duration logits become whole frame
 * counts, per-token features are stretched to frames and shifted by one, and two style vectors are
 * mixed. Matrices are flat row-major float vectors whose sizes are checked against the given
 * dimensions before use. Durations from roundDurations suit alignAndShift, which normally indexes
 * features directly and falls back to the explicit matrix, product and shift for non-finite input.
 * The array helpers at the end convert between such vectors and MLMultiArray. A broken size
 * precondition throws std::invalid_argument, while logits of the wrong rank throw StyleTTS2Error.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2GlueOps.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Takes a plain C string so that a check that holds builds no message.
void require(bool holds, const char* what) {
    if (!holds) throw std::invalid_argument(what);
}

std::size_t checkedProduct(std::int64_t a, std::int64_t b, const char* what) {
    require(a >= 0 && b >= 0, what);
    // Dividing the limit tests for overflow without causing it, since signed overflow is
    // undefined; a zero factor is let through first because it cannot be the divisor.
    require(a == 0 || b <= std::numeric_limits<std::int64_t>::max() / a, what);
    return static_cast<std::size_t>(a * b);
}

// An empty shape counts as one element, the empty product; a zero dimension makes the count 0, and
// it stays 0 through the rest.
std::size_t elementsOf(const std::vector<std::int64_t>& shape) {
    std::int64_t count = 1;
    for (std::int64_t d : shape) {
        require(d >= 0, "a negative dimension");
        require(d == 0 || count <= std::numeric_limits<std::int64_t>::max() / d, "a shape too large");
        count *= d;
    }
    return static_cast<std::size_t>(count);
}

// The array starts uninitialised, so the size check must come before the copy: too few values
// would leave garbage in it and too many would run past its end. T has to be the element type that
// the type argument names, as the copy writes through data<T>().
template <class T>
std::shared_ptr<MLMultiArray> makeFilled(const std::vector<T>& values, const std::vector<std::int64_t>& shape,
                                         MLMultiArrayDataType type) {
    require(values.size() == elementsOf(shape), "the values do not fill the shape");
    auto array = MLMultiArray::makeForOverwrite(shape, type);  // every element written next
    std::copy(values.begin(), values.end(), array->template data<T>());
    return array;
}

}  // namespace

// Turns each token's row of class logits into a frame count: the sigmoids of the row are summed,
// rounded to the nearest integer and raised to at least 1. A row {0, 0, 0} sums to 1.5 and gives
// 2; a row of strongly negative logits sums to nearly 0 and still gives 1, so no token vanishes
// from the output.
std::vector<std::int64_t> StyleTTS2GlueOps::roundDurations(const MLMultiArray& logits) {
    const auto& dims = logits.shape();
    // The layout is read as batch, tokens, classes. A batch larger than 1 is accepted, but its
    // later entries do not affect the result.
    if (dims.size() != 3) {
        throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]", platform::ml::describeShape(dims));
    }
    const std::int64_t tokens = dims[1];
    const std::int64_t classes = dims[2];
    std::vector<std::int64_t> durations(static_cast<std::size_t>(tokens));
    if (dims[0] >= 1) {
        // The first batch leads the values in row-major order: read them once, not one element
        // through the strides at a time.
        const std::vector<float> values = StyleTTS2MultiArray::extractFloats(logits);
        for (std::int64_t t = 0; t < tokens; ++t) {
            const float* row = values.data() + t * classes;
            float sum = 0;
            for (std::int64_t c = 0; c < classes; ++c) sum += 1.0f / (1.0f + std::exp(-row[c]));
            durations[static_cast<std::size_t>(t)] = std::max<std::int64_t>(1, std::llround(sum));
        }
        return durations;
    }
    for (std::int64_t t = 0; t < tokens; ++t) {
        float sum = 0;
        for (std::int64_t c = 0; c < classes; ++c) {
            const auto x = static_cast<float>(logits.value({0, t, c}));
            sum += 1.0f / (1.0f + std::exp(-x));
        }
        durations[static_cast<std::size_t>(t)] = std::max<std::int64_t>(1, std::llround(sum));
    }
    return durations;
}

// Sums the durations, giving 0 for an empty list. The total is held within 32 bits because it
// later becomes a BLAS dimension.
std::int64_t StyleTTS2GlueOps::alignedFrames(const std::vector<std::int64_t>& durations) {
    std::int64_t frames = 0;
    for (std::int64_t d : durations) {
        require(d >= 0, "a negative duration");
        // Tested before adding, and after d is known not to be negative, so neither the
        // subtraction nor the sum can overflow.
        require(frames <= std::numeric_limits<std::int32_t>::max() - d, "durations too long");
        frames += d;
    }
    return frames;
}

// Builds an N × F matrix in which row i holds ones over the frames of token i and zeros elsewhere.
// Durations {2, 1} give the rows 1 1 0 and 0 0 1. Each column has exactly one 1, so multiplying
// features by this matrix repeats each token's column for its duration.
StyleTTS2GlueOps::Alignment StyleTTS2GlueOps::buildAlignmentMatrix(const std::vector<std::int64_t>& durations) {
    const std::int64_t frames = alignedFrames(durations);
    Alignment result;
    result.totalFrames = frames;
    result.matrix.assign(checkedProduct(static_cast<std::int64_t>(durations.size()), frames, "alignment too large"),
                         0.0f);
    std::int64_t offset = 0;
    // The runs follow one another without gap or overlap, and the last one ends at the total frame
    // count; a zero duration leaves its row all zeros.
    for (std::size_t i = 0; i < durations.size(); ++i) {
        float* row = result.matrix.data() + i * static_cast<std::size_t>(frames);
        std::fill(row + offset, row + offset + durations[i], 1.0f);
        offset += durations[i];
    }
    return result;
}

// Multiplies C × N features by the N × F alignment into a C × F result, all row-major.
std::vector<float> StyleTTS2GlueOps::matmulAligned(const std::vector<float>& features, std::int64_t channels,
                                                   std::int64_t realN, const std::vector<float>& alignment,
                                                   std::int64_t totalFrames) {
    constexpr std::int64_t intMax = std::numeric_limits<std::int32_t>::max();
    // The dimensions are narrowed to blasint below, which may be 32 bits wide; negative ones are
    // caught by the checked products that follow.
    require(channels <= intMax && realN <= intMax && totalFrames <= intMax, "a dimension beyond 32 bits");
    require(features.size() == checkedProduct(channels, realN, "features too large"),
            "features do not hold C × N values");
    require(alignment.size() == checkedProduct(realN, totalFrames, "alignment too large"),
            "alignment does not hold N × F values");
    std::vector<float> result(checkedProduct(channels, totalFrames, "product too large"), 0.0f);
    // BLAS demands a leading dimension of at least 1, so zero frames must not reach the call; the
    // same rule is why n is raised to 1 for an empty token axis.
    if (result.empty()) return result;
    const auto c = static_cast<blasint>(channels);
    const auto n = static_cast<blasint>(realN);
    const auto f = static_cast<blasint>(totalFrames);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, c, f, n, 1.0f, features.data(), std::max<blasint>(n, 1),
                alignment.data(), f, 0.0f, result.data(), f);
    return result;
}

// Element (i, j) moves from i * k + j to j * r + i: a 2 × 3 input {1, 2, 3, 4, 5, 6} becomes the 3
// × 2 result {1, 4, 2, 5, 3, 6}.
std::vector<float> StyleTTS2GlueOps::transposeLast2D(const std::vector<float>& input, std::int64_t rows,
                                                     std::int64_t cols) {
    require(input.size() == checkedProduct(rows, cols, "input too large"), "input does not hold R × K values");
    std::vector<float> result(input.size());
    const auto r = static_cast<std::size_t>(rows);
    const auto k = static_cast<std::size_t>(cols);
    for (std::size_t i = 0; i < r; ++i) {
        for (std::size_t j = 0; j < k; ++j) result[j * r + i] = input[i * k + j];
    }
    return result;
}

// Delays every channel by one frame, keeping the length: the first value is repeated and the last
// dropped, so {a, b, c} becomes {a, a, b}.
std::vector<float> StyleTTS2GlueOps::hifiganShift(const std::vector<float>& input, std::int64_t channels,
                                                  std::int64_t frames) {
    require(input.size() == checkedProduct(channels, frames, "input too large"), "input does not hold C × F values");
    // With zero frames, the write to out[0] would fall outside the buffer and the unsigned f - 1
    // would wrap round.
    require(channels == 0 || frames >= 1, "no frames to shift");
    std::vector<float> result(input.size());
    const auto f = static_cast<std::size_t>(frames);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
        const float* in = input.data() + c * f;
        float* out = result.data() + c * f;
        out[0] = in[0];
        std::copy(in, in + f - 1, out + 1);
    }
    return result;
}

// Gives what buildAlignmentMatrix, matmulAligned and hifiganShift give in turn, but without the N
// × F matrix, since every output value is a copy of one feature. tokenMajor says that features are
// N × C instead of C × N. For one channel {5, 7} and durations {2, 1}, the product would be {5, 5,
// 7} and the shifted result is {5, 5, 5}.
std::vector<float> StyleTTS2GlueOps::alignAndShift(const std::vector<float>& features, std::int64_t channels,
                                                   std::int64_t realN, bool tokenMajor,
                                                   const std::vector<std::int64_t>& durations) {
    const std::int64_t frames = alignedFrames(durations);
    const bool finite = std::all_of(features.begin(), features.end(), [](float v) { return std::isfinite(v); });
    // In a real product, zero times NaN or infinity is NaN, so one bad feature spreads to other
    // frames of its channel. Plain indexing would not reproduce that, hence the full computation
    // here.
    if (!finite) {
        const auto alignment = buildAlignmentMatrix(durations);
        return hifiganShift(matmulAligned(tokenMajor ? transposeLast2D(features, realN, channels) : features, channels,
                                          realN, alignment.matrix, frames),
                            channels, frames);
    }
    constexpr std::int64_t intMax = std::numeric_limits<std::int32_t>::max();
    require(channels <= intMax && realN <= intMax, "a dimension beyond 32 bits");
    require(features.size() == checkedProduct(channels, realN, "features too large"),
            "features do not hold C × N values");
    require(static_cast<std::size_t>(realN) == durations.size(), "alignment does not hold N × F values");
    std::vector<float> result(checkedProduct(channels, frames, "product too large"));
    require(channels == 0 || frames >= 1, "no frames to shift");
    if (result.empty()) return result;
    // The token each output frame reads: frame f shows product frame f − 1 (frame 0 itself).
    std::vector<std::size_t> source(static_cast<std::size_t>(frames));
    std::size_t at = 0;
    for (std::size_t k = 0; k < durations.size(); ++k)
        for (std::int64_t j = 0; j < durations[k]; ++j) source[at++] = k;
    // Runs from the end downwards so that each entry takes its neighbour's old value; upwards, the
    // first token would be copied over all frames. The early return above ensures there is at
    // least one frame, so size() - 1 does not wrap.
    for (std::size_t f = source.size() - 1; f > 0; --f) source[f] = source[f - 1];
    const auto c = static_cast<std::size_t>(channels);
    const auto n = static_cast<std::size_t>(realN);
    const auto f = static_cast<std::size_t>(frames);
    // "+ 0.0f" turns −0 into +0, as the product's sum of zero terms does.
    for (std::size_t ch = 0; ch < c; ++ch) {
        float* out = result.data() + ch * f;
        if (tokenMajor) {
            for (std::size_t k = 0; k < f; ++k) out[k] = features[source[k] * c + ch] + 0.0f;
        } else {
            const float* row = features.data() + ch * n;
            for (std::size_t k = 0; k < f; ++k) out[k] = row[source[k]] + 0.0f;
        }
    }
    return result;
}

// Mixes the predicted style with the reference one, with a separate weight for each half: alpha
// for the first 128 values, beta for the rest. A weight of 1 takes the prediction alone and 0 the
// reference alone. With prediction 1 and reference 2, alpha 0.3 gives 1.7 and beta 0.7 gives 1.3.
StyleTTS2GlueOps::BlendedStyle StyleTTS2GlueOps::blendStyle(const std::vector<float>& sPred256,
                                                            const std::vector<float>& refS256, float alpha,
                                                            float beta) {
    constexpr auto dim = static_cast<std::size_t>(StyleTTS2Constants::styleDim);
    constexpr auto half = static_cast<std::size_t>(StyleTTS2Constants::refSplit);
    // The loop reads up to index half + half - 1, so it relies on both this check and refSplit
    // being half of styleDim.
    require(sPred256.size() == dim && refS256.size() == dim, "a style vector of other than 256 values");
    BlendedStyle blended{std::vector<float>(half), std::vector<float>(half)};
    for (std::size_t i = 0; i < half; ++i) {
        blended.ref128[i] = alpha * sPred256[i] + (1 - alpha) * refS256[i];
        blended.s128[i] = beta * sPred256[half + i] + (1 - beta) * refS256[half + i];
    }
    return blended;
}

std::shared_ptr<MLMultiArray> StyleTTS2MultiArray::makeFloat32(const std::vector<float>& values,
                                                               const std::vector<std::int64_t>& shape) {
    return makeFilled(values, shape, MLMultiArrayDataType::float32);
}

// The values are stored as integers with no conversion, and their number must match the shape
// exactly.
std::shared_ptr<MLMultiArray> StyleTTS2MultiArray::makeInt32(const std::vector<std::int32_t>& values,
                                                             const std::vector<std::int64_t>& shape) {
    return makeFilled(values, shape, MLMultiArrayDataType::int32);
}

// Returns the elements as floats in logical order, whatever the element type and the padding in
// memory. Narrowing can lose precision: the int32 value 16777217 comes out as 16777216.
std::vector<float> StyleTTS2MultiArray::extractFloats(const MLMultiArray& array) {
    const auto count = static_cast<std::size_t>(array.count());
    // The usual case, a dense float32 output: one copy, without a zero fill before it.
    if (count > 0 && array.dataType() == MLMultiArrayDataType::float32 && array.isContiguous())
        return std::vector<float>(array.data<float>(), array.data<float>() + count);
    std::vector<float> values(count);
    if (count == 0) return values;
    // Has to precede the switch, whose block conversions assume that the elements lie next to one
    // another.
    if (!array.isContiguous()) {
        // A padded output (rows aligned by the backend) has gaps a block copy would read as data.
        for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(array.value(static_cast<std::int64_t>(i)));
        return values;
    }
    switch (array.dataType()) {
        case MLMultiArrayDataType::float16:
            platform::ml::convertHalfToFloat(array.data<platform::ml::Float16>(), values.data(), count);
            break;
        case MLMultiArrayDataType::float64:
            std::transform(array.data<double>(), array.data<double>() + count, values.begin(),
                           [](double v) { return static_cast<float>(v); });
            break;
        case MLMultiArrayDataType::int32:
            std::transform(array.data<std::int32_t>(), array.data<std::int32_t>() + count, values.begin(),
                           [](std::int32_t v) { return static_cast<float>(v); });
            break;
        // Types without a block conversion go through the element accessor one by one; dense
        // float32 data has already been returned above.
        default:
            for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(array.value(static_cast<std::int64_t>(i)));
    }
    return values;
}

std::vector<std::int64_t> StyleTTS2MultiArray::shape(const MLMultiArray& array) { return array.shape(); }

}  // namespace vocalith
