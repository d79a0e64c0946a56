#pragma once
// Widening of half-precision buffers into single precision, shared by the engines that read
// float16 model outputs.

#include <cstdint>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Converts the first `count` values of `source` into `destination` exactly (subnormals, signed
// zeros and infinities kept, NaN stays NaN); elements after the first `count` stay untouched. A
// count of 0 or less converts nothing.
void float16ToFloat32Buffer(float* destination, const platform::ml::Float16* source, std::int64_t count) noexcept;

}  // namespace vocalith
