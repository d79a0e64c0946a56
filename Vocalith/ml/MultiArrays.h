#pragma once
// New model-layer arrays for the recognizers' own tensors.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// A new dense array of the shape and type, zero-filled; the platform's error passes unchanged
// when it cannot be made.
std::shared_ptr<platform::ml::MLMultiArray> makeMultiArray(std::vector<std::int64_t> shape,
                                                           platform::ml::MLMultiArrayDataType dataType);

}  // namespace vocalith
