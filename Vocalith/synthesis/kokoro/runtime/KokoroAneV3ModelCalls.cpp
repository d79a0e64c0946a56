/*
 * Runs one named second-generation model on a set of arrays, and separately cuts or pads Float16
 * arrays along their last axis. For a run, the inputs are matched to the element types the model
 * declares, a stop is looked for, and the elapsed time is stored under the model's name.
 */
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelCalls.h"

#include <algorithm>
#include <chrono>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3MultiArray.h"
#include "platform/core/Error.h"

namespace vocalith::kokorov3 {

using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<platform::ml::MLFeatureProvider> runModel(const std::string& name, ArrayMap inputs, Timings& timings,
                                                          const ModelMap& models, std::stop_token stop) {
    const auto found = models.find(name);
    if (found == models.end()) throw KokoroAneV3Error::missingModel(name);
    const auto& model = *found->second;
    // The clock starts before the inputs are converted, so the recorded time covers conversion as
    // well as prediction.
    const auto start = std::chrono::steady_clock::now();

    const auto& declared = model.modelDescription().inputDescriptionsByName;
    // The map was passed by value, so swapping in converted arrays leaves the caller's map
    // unchanged.
    for (auto& [feature, array] : inputs) {
        const auto description = declared.find(feature);
        // Inputs the model does not declare, or declares without an array constraint, go on as
        // they are.
        if (description == declared.end() || !description->second.multiArrayConstraint) continue;
        const auto wanted = description->second.multiArrayConstraint->dataType;
        if (wanted == array->dataType()) continue;
        if (wanted == MLMultiArrayDataType::float16)
            array = withShape(*array, convertToFloat16);
        else if (wanted == MLMultiArrayDataType::float32)
            array = withShape(*array, convertToFloat32);
    }
    if (stop.stop_requested()) throw platform::CancellationError();

    auto output = model.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
    // Replaces an earlier entry, so a second run under the same name keeps only its own time.
    timings[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return output;
}

std::shared_ptr<MLMultiArray> withShape(
    const MLMultiArray& array,
    const std::function<std::shared_ptr<MLMultiArray>(const std::vector<std::int64_t>&, const MLMultiArray&)>& convert) {
    return convert(array.shape(), array);
}

std::shared_ptr<MLMultiArray> resizeLastAxis(const MLMultiArray& array, std::int64_t length) {
    const auto& shape = array.shape();
    const std::size_t rank = shape.size();
    // The copy below never steps along the first axis and reads raw Float16 values, hence a batch
    // of one and this type only.
    if ((rank != 2 && rank != 3) || shape[0] != 1 || array.dataType() != MLMultiArrayDataType::float16 || length < 1)
        throw KokoroAneV3Error::invalidInput("Invalid resize shape");
    auto newShape = shape;
    newShape.back() = length;
    auto result = MLMultiArray::make(newShape, MLMultiArrayDataType::float16);  // zero-filled
    const std::int64_t channels = rank == 3 ? shape[1] : 1;
    const std::int64_t channelStride = rank == 3 ? array.strides()[1] : 0;
    const std::int64_t step = array.strides().back();
    // Growing 3 to 5 copies 3 values and leaves two zeros; shrinking 3 to 2 drops the last.
    const std::int64_t kept = std::min(shape.back(), length);
    const Float16* source = array.data<Float16>();
    Float16* destination = result->data<Float16>();
    // The source is read through its strides, the result written densely. With channel stride 4,
    // step 1 and length 5, channel 1 at position 2 moves from index 6 to 7.
    for (std::int64_t c = 0; c < channels; ++c)
        for (std::int64_t t = 0; t < kept; ++t) destination[c * length + t] = source[c * channelStride + t * step];
    return result;
}

}  // namespace vocalith::kokorov3
