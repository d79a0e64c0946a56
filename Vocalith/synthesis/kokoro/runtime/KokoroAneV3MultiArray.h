#pragma once
// Multi-arrays of the second-generation pipeline: the same builders, readers and width conversions
// as the first generation's padded arrays, over plain arrays made by the model layer's constructor
// (dense, zero-filled, owned by the caller). Values are converted to half precision rounding to
// nearest even. A count of values (or of a source's elements) that differs from the shape's throws
// KokoroAneError::inputProcessingFailed naming both.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Vocalith/synthesis/kokoro/KokoroAneMultiArray.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::kokorov3 {

std::shared_ptr<platform::ml::MLMultiArray> makeInt32MultiArray(const std::vector<std::int64_t>& shape,
                                                                std::span<const std::int32_t> values);
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32MultiArray(const std::vector<std::int64_t>& shape,
                                                                  std::span<const float> values);
std::shared_ptr<platform::ml::MLMultiArray> makeFloat16MultiArray(const std::vector<std::int64_t>& shape,
                                                                  std::span<const float> values);

// Row-major without gaps; axes of size 0 or 1 may have any stride.
inline bool hasContiguousLayout(const platform::ml::MLMultiArray& array) noexcept {
    return isDenseRowMajor(array);
}

// Every element in linear order as a 32-bit float, whatever the element type.
inline std::vector<float> floatValues(const platform::ml::MLMultiArray& array) { return vocalith::floatValues(array); }

// New dense arrays of `shape` holding the source's elements.
std::shared_ptr<platform::ml::MLMultiArray> convertToFloat32(const std::vector<std::int64_t>& shape,
                                                             const platform::ml::MLMultiArray& source);
std::shared_ptr<platform::ml::MLMultiArray> convertToFloat16(const std::vector<std::int64_t>& shape,
                                                             const platform::ml::MLMultiArray& source);

}  // namespace vocalith::kokorov3
