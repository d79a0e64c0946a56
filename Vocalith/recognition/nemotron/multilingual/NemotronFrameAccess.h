#pragma once
// Moving mel frames and encoder frames between model arrays: the encoder's mel input from the
// previous chunk's tail and the chunk's features, the next tail, and one encoder frame at a time
// for the decoder-side models. Every array is three-dimensional with batch 1, read through its own
// strides, float32 or float16 (widened); anything else is refused with ASRError.processingFailed
// naming the array. Arrays made here are dense float32.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::NemotronFrames {

using platform::ml::MLMultiArray;

// The encoder input [1, features, totalFrames]: zeros, the cache's frames from frame 0, the
// chunk's frames from frame `cacheFrames` (those beyond the input dropped). The cache and the
// chunk must hold at least `features` values per frame.
std::shared_ptr<MLMultiArray> buildEncoderInput(const MLMultiArray* cache, const MLMultiArray& mel,
                                                std::int64_t totalFrames, std::int64_t features,
                                                std::int64_t cacheFrames);
// The newest min(T, frames) frames of a [1, >= features, T] mel array, in order.
std::shared_ptr<MLMultiArray> melTail(const MLMultiArray& mel, std::int64_t features, std::int64_t frames);

// Frame t of a channel-major [1, D, T] array as [1, D, 1].
std::shared_ptr<MLMultiArray> frame(const MLMultiArray& source, std::int64_t t, std::string_view name);
// Frame t of a time-major [1, T, D] array as [1, 1, D].
std::shared_ptr<MLMultiArray> timeMajorFrame(const MLMultiArray& source, std::int64_t t, std::string_view name);
// The same into the first D elements of a dense float32 buffer, which must hold them.
void copyFrame(MLMultiArray& destination, const MLMultiArray& source, std::int64_t t, std::string_view name);
void copyTimeMajorFrame(MLMultiArray& destination, const MLMultiArray& source, std::int64_t t,
                        std::string_view name);

// Frames along the third axis of a channel-major array (after checking it).
std::int64_t frameCount(const MLMultiArray& source, std::string_view name);

// An array's elements in logical order as float32: the storage itself when it is dense float32,
// else widened into `scratch` (kept by the caller, so a step allocates nothing once it is sized).
// Types other than float32 and float16 are refused.
std::span<const float> floats(const MLMultiArray& array, std::string_view name, std::vector<float>& scratch);

// The index of the largest value, the first of equal maxima; -1 for no values.
std::int64_t argmax(std::span<const float> values);

}  // namespace vocalith::NemotronFrames
