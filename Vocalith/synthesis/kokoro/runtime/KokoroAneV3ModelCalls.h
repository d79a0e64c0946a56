#pragma once
// How the second-generation pipeline calls its models: each input brought to the element type the
// model declares for it, a cancellation check, the prediction timed under the model's key; and
// zero padding or cutting of a Float16 array along its last axis, so that inputs fit fixed-length
// models and outputs can be cut back.

#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::kokorov3 {

using ModelMap = std::map<std::string, std::shared_ptr<const platform::ml::MLModel>>;
using ArrayMap = std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>;
using Timings = std::map<std::string, double>;  // milliseconds per model key

// Runs models[name] on `inputs`; its time (conversions and prediction) replaces timings[name].
// Throws KokoroAneV3Error::missingModel(name) for a name not loaded (before any conversion),
// platform::CancellationError when `stop` is requested, and the model layer's errors unchanged;
// a failure leaves `timings` as it was.
std::shared_ptr<platform::ml::MLFeatureProvider> runModel(const std::string& name, ArrayMap inputs, Timings& timings,
                                                          const ModelMap& models, std::stop_token stop = {});

// `convert(shape, array)` with the array's own shape.
std::shared_ptr<platform::ml::MLMultiArray> withShape(
    const platform::ml::MLMultiArray& array,
    const std::function<std::shared_ptr<platform::ml::MLMultiArray>(const std::vector<std::int64_t>&,
                                                                     const platform::ml::MLMultiArray&)>& convert);

// A new Float16 array: a [1, L0] or [1, C, L0] Float16 array with its last axis zero-padded or cut
// to `length`. Throws KokoroAneV3Error::invalidInput("Invalid resize shape") for another rank, a
// first dimension other than 1, another element type or a length below 1.
std::shared_ptr<platform::ml::MLMultiArray> resizeLastAxis(const platform::ml::MLMultiArray& array, std::int64_t length);

}  // namespace vocalith::kokorov3
