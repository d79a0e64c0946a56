/*
 * Builds the tensors that pass between the models while one chunk is decoded, and picks the best
 * logit. buildEncoderMelInput joins the frames kept by makeMelCache from the previous chunk with
 * the new mel; encoderFrame and decoderStep then cut single time steps for the joint, whose logits
 * go to argmax. The copying functions check the rank first, read through Strided3 and write
 * densely, the last dimension varying fastest.
 */
#include "Vocalith/recognition/nemotron/NemotronChunkTensors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace vocalith::NemotronChunkTensors {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Element [0, i, j] of a rank-3 array through its strides; float32 directly, other types through
// the array's own conversion.
struct Strided3 {
    // A reference, not a copy: the array must outlive the reader.
    const MLMultiArray& a;
    std::int64_t s1, s2;
    // Reads strides 1 and 2 without a check, so requireRank3 has to run before a reader is built.
    explicit Strided3(const MLMultiArray& array) : a(array), s1(array.strides()[1]), s2(array.strides()[2]) {}
    double at(std::int64_t i, std::int64_t j) const {
        if (a.dataType() == MLMultiArrayDataType::float32) return static_cast<const float*>(a.dataPointer())[i * s1 + j * s2];
        return a.value({0, i, j});
    }
};

void requireRank3(const MLMultiArray& a) {
    if (a.shape().size() != 3) throw std::invalid_argument("expected a rank-3 tensor, got " + a.description());
}

}  // namespace

std::shared_ptr<MLMultiArray> buildEncoderMelInput(const MLMultiArray& mel, const MLMultiArray* melCache,
                                                   std::int64_t melFeatures, std::int64_t preEncodeCache,
                                                   std::int64_t totalMelFrames) {
    requireRank3(mel);
    // Cells that neither copy below reaches keep the zeros of the new array, such as the first
    // preEncodeCache columns when there is no cache.
    auto input = MLMultiArray::make({1, melFeatures, totalMelFrames}, MLMultiArrayDataType::float32);
    float* out = input->data<float>();
    if (melCache) {
        requireRank3(*melCache);
        const Strided3 cache(*melCache);
        const std::int64_t bands = std::min(melFeatures, melCache->shape()[1]);
        const std::int64_t frames = std::min(melCache->shape()[2], totalMelFrames);
        for (std::int64_t m = 0; m < bands; ++m)
            for (std::int64_t j = 0; j < frames; ++j) out[m * totalMelFrames + j] = static_cast<float>(cache.at(m, j));
    }
    const Strided3 source(mel);
    const std::int64_t bands = std::min(melFeatures, mel.shape()[1]);
    // Room left after the cache columns: with 121 total and 9 cached, 112 frames fit, so a mel of
    // 113 frames loses its last one.
    const std::int64_t frames = std::min(mel.shape()[2], totalMelFrames - preEncodeCache);
    for (std::int64_t m = 0; m < bands; ++m)
        for (std::int64_t j = 0; j < frames; ++j)
            out[m * totalMelFrames + preEncodeCache + j] = static_cast<float>(source.at(m, j));
    return input;
}

std::shared_ptr<MLMultiArray> makeMelCache(const MLMultiArray& mel, std::int64_t preEncodeCache) {
    requireRank3(mel);
    const std::int64_t bands = mel.shape()[1];
    const std::int64_t frames = mel.shape()[2];
    // A mel shorter than the cache gives a shorter cache. With 113 frames and a cache of 9,
    // columns 104 to 112 are copied.
    const std::int64_t n = std::min(frames, preEncodeCache);
    auto cache = MLMultiArray::make({1, bands, n}, MLMultiArrayDataType::float32);
    float* out = cache->data<float>();
    const Strided3 source(mel);
    for (std::int64_t m = 0; m < bands; ++m)
        for (std::int64_t j = 0; j < n; ++j) out[m * n + j] = static_cast<float>(source.at(m, frames - n + j));
    return cache;
}

std::shared_ptr<MLMultiArray> encoderFrame(const MLMultiArray& encoded, std::int64_t t) {
    requireRank3(encoded);
    // Strided3 reads float32 data without a bounds check, so t is checked here; a tensor with no
    // frames refuses every t.
    if (t < 0 || t >= encoded.shape()[2]) throw std::out_of_range("encoder frame " + std::to_string(t) + " outside " + encoded.description());
    const std::int64_t width = encoded.shape()[1];
    auto frame = MLMultiArray::make({1, width, 1}, MLMultiArrayDataType::float32);
    float* out = frame->data<float>();
    const Strided3 source(encoded);
    for (std::int64_t d = 0; d < width; ++d) out[d] = static_cast<float>(source.at(d, t));
    return frame;
}

std::shared_ptr<MLMultiArray> decoderStep(const MLMultiArray& decoderOut) {
    requireRank3(decoderOut);
    if (decoderOut.shape()[2] < 1) throw std::out_of_range("decoder output without steps: " + decoderOut.description());
    const std::int64_t width = decoderOut.shape()[1];
    auto step = MLMultiArray::make({1, width, 1}, MLMultiArrayDataType::float32);
    float* out = step->data<float>();
    const Strided3 source(decoderOut);
    for (std::int64_t h = 0; h < width; ++h) out[h] = static_cast<float>(source.at(h, 0));
    return step;
}

std::int64_t argmax(const MLMultiArray& logits) {
    std::int64_t best = 0;
    // Starting at minus infinity with a strict comparison keeps the first of equal values; NaN
    // never wins, and empty logits give 0.
    float bestValue = -std::numeric_limits<float>::infinity();
    const std::int64_t count = logits.count();
    if (logits.dataType() == MLMultiArrayDataType::float32 && logits.isContiguous()) {
        const float* v = logits.data<float>();
        for (std::int64_t i = 0; i < count; ++i)
            if (v[i] > bestValue) bestValue = v[i], best = i;
        return best;
    }
    // Other element types and gapped layouts cannot be read as a plain run of floats, so each
    // element goes through the array's operator[].
    for (std::int64_t i = 0; i < count; ++i) {
        const auto v = static_cast<float>(logits[i]);
        if (v > bestValue) bestValue = v, best = i;
    }
    return best;
}

}  // namespace vocalith::NemotronChunkTensors
