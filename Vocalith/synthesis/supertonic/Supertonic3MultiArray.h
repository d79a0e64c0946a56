#pragma once
// The Supertonic-3 synthesizer's tensor makers: a flat array and a shape become a new model-layer
// array in one block copy, once the shape's element count is checked against the values.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::Supertonic3MultiArray {

// Throw Supertonic3Error::invalidTensorShape ("makeFloat32" / "makeInt32") when the product of
// the shape (1 for an empty one) is not the number of values; the model layer's error on a failed
// creation passes unchanged.
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32(const std::vector<float>& values,
                                                        const std::vector<std::int64_t>& shape);
std::shared_ptr<platform::ml::MLMultiArray> makeInt32(const std::vector<std::int32_t>& values,
                                                      const std::vector<std::int64_t>& shape);

}  // namespace vocalith::Supertonic3MultiArray
