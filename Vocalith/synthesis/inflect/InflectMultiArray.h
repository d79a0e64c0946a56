#pragma once
// The array builders, the model call and the output reader of the Inflect synthesizer; the two
// builders also make the Paradee acoustic model's inputs.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// A packed row-major array of the shape holding `values` in order, filled by one block copy. The
// caller passes exactly as many values as the shape holds; the model layer's error passes through
// when the array cannot be made.
std::shared_ptr<platform::ml::MLMultiArray> inflectInt32Array(std::span<const std::int32_t> values,
                                                              const std::vector<std::int64_t>& shape);
std::shared_ptr<platform::ml::MLMultiArray> inflectFloat32Array(std::span<const float> values,
                                                                const std::vector<std::int64_t>& shape);

// One prediction on the named arrays; a refused input or a failed prediction becomes
// InflectError::predictionFailed with the underlying description.
std::shared_ptr<platform::ml::MLFeatureProvider> runInflectModel(
    const platform::ml::MLModel& model, const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& inputs);

// The named output's elements as 32-bit floats in logical row-major order: packed arrays by block
// copy, padded ones through their strides; float16 and float64 widened or narrowed to float32.
// predictionFailed("missing output '<name>'") when absent or not an array, and
// predictionFailed("unsupported dtype for '<name>'") for int32. At most the first `limit` elements
// are read.
std::vector<float> readFloatOutput(const platform::ml::MLFeatureProvider& outputs, const std::string& name,
                                   std::size_t limit = SIZE_MAX);

}  // namespace vocalith
