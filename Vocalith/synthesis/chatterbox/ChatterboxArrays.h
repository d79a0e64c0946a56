#pragma once
// Model outputs as floats, half-precision writes into state buffers, the size checks that guard
// every read and write of a fixed-size model array, and the engines' seeded random draws.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// The values of `array` in row-major order of its shape. Throws ChatterboxError::processingFailed
// for a non-unit innermost stride ("innermost stride [2048, 1024, 2] unsupported") and for a data
// type other than float16 and float32 ("unexpected MLMultiArray dataType 131104").
std::vector<float> chatterboxFloatArray(const platform::ml::MLMultiArray& array);

// Writes `count` half floats converted from `values` into the array's storage from its first
// byte; the strides are not consulted. Throws processingFailed when the storage is not float16 or
// holds fewer than `count` values.
void chatterboxWriteHalfFloats(const float* values, std::int64_t count, platform::ml::MLMultiArray& array);

// Copies elements [begin, begin + count) of `source` (logical row-major order, strides honoured,
// float16 or float32) into `destination`'s float16 storage from its first byte: one layer of a
// cache moved into a state buffer without widening the whole cache first. The destination is
// checked as in chatterboxWriteHalfFloats; the source range must lie inside the source.
void chatterboxCopyHalfFloats(const platform::ml::MLMultiArray& source, std::int64_t begin, std::int64_t count,
                              platform::ml::MLMultiArray& destination, const std::string& destinationName);

// A new state of `decode` holding the prefill's caches: layer l of "kv_k" and "kv_v" (blocks of
// `layerBlock` values) goes into the buffers "kv_k_" + l and "kv_v_" + l as half floats, one layer
// at a time; everything else in the state is zero, as in a state just made. Both caches and every
// buffer are checked first (processingFailed).
std::shared_ptr<platform::ml::MLState> chatterboxTransferCaches(const platform::ml::MLModel& decode,
                                                                const platform::ml::MLMultiArray& kvK,
                                                                const platform::ml::MLMultiArray& kvV, int layerCount,
                                                                std::int64_t layerBlock);

// Maps the memory of one state of `decode` now, while the models load, and leaves it to the model
// as the memory its next state is made in: a user's first synthesis then pays what every later one
// does, not the kernel zeroing (and assembling huge pages for) 252 MB (multilingual). A model
// without states, or memory that cannot be had now, is left for the first synthesis to report.
void chatterboxPrepareDecodeState(const platform::ml::MLModel& decode) noexcept;

// Throws processingFailed naming the feature and its size when `array` holds fewer than `needed`
// values: `what` is, for example, `decode output "logits"`.
void chatterboxRequireCount(const platform::ml::MLMultiArray& array, std::int64_t needed, const std::string& what);
// The same for an exact size.
void chatterboxRequireExactCount(const platform::ml::MLMultiArray& array, std::int64_t needed,
                                 const std::string& what);

// An int32 array of shape [1] holding `value`: the lengths and positions the models take.
std::shared_ptr<platform::ml::MLMultiArray> chatterboxInt32Scalar(std::int64_t value);

// Runs `model` on the named arrays with default options.
std::shared_ptr<platform::ml::MLFeatureProvider> chatterboxPredict(
    const platform::ml::MLModel& model, const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& inputs);

// The named multi-array of a prediction's result, or null when it is absent or not a multi-array.
std::shared_ptr<platform::ml::MLMultiArray> chatterboxOutput(const platform::ml::MLFeatureProvider& result,
                                                             const std::string& name);

// Seconds of steady time since `start`.
// A synthesis asked to stop ends with the system's cancellation error between model calls.
inline void chatterboxThrowIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

inline double chatterboxSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// SplitMix64 draws over one generator state: a uniform draw takes one step, a normal draw two
// (Box-Muller's cosine branch, the first uniform raised to at least 1e-12).
double chatterboxUniform(std::uint64_t& state) noexcept;
void chatterboxNormals(std::uint64_t& state, float* out, std::size_t count) noexcept;

// e^x in single precision. Below -104 the result is 0, as expf's, without expf's slow underflow path
// (it sets errno): after the softmax's shift most of a peaked vocabulary lies there.
inline float chatterboxExp(float x) noexcept { return x < -104.0f ? 0.0f : std::exp(x); }

// The index a draw `r` in [0, total of `weights`) falls on, walking the positive weights in order;
// the last positive one when rounding leaves some of `r` over, 0 when none is positive.
int chatterboxDrawIndex(const std::vector<float>& weights, float r) noexcept;

}  // namespace vocalith
