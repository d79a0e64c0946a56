/*
 * Moves numbers between plain C++ vectors and the model layer's arrays, and runs a prediction in
 * between. Inputs are packed into fresh arrays, runInflectModel() wraps them as named features,
 * and readFloatOutput() turns a named result back into floats. Output arrays may have gaps between
 * rows, so reading has two paths: a direct copy for contiguous storage and a walk along the
 * strides for the rest. The functions share no state.
 */
#include "Vocalith/synthesis/inflect/InflectMultiArray.h"

#include <algorithm>
#include <exception>

#include "Vocalith/synthesis/inflect/InflectError.h"
#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "platform/core/Error.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

template <class T>
std::shared_ptr<MLMultiArray> packedArray(std::span<const T> values, const std::vector<std::int64_t>& shape,
                                          MLMultiArrayDataType type) {
    // The memory starts out unwritten, so all of it has to be filled below. T must agree with
    // `type`: the two callers pair std::int32_t with int32 and float with float32.
    auto array = MLMultiArray::makeForOverwrite(shape, type);
    // A short list (a caller's mistake) leaves the rest zero rather than unwritten.
    const std::size_t count = std::min(values.size(), static_cast<std::size_t>(array->count()));
    if (count < static_cast<std::size_t>(array->count())) {
        std::fill_n(array->data<T>(), array->count(), T{});
    }
    // The count is capped at the array's size, so surplus values are dropped rather than written
    // past the end.
    std::copy_n(values.data(), count, array->data<T>());
    return array;
}

// Element i of a padded array: the strides turn the logical index into a storage offset.
template <class T, class Convert>
void gather(const MLMultiArray& array, float* out, Convert convert) {
    // T must be the array's real element type, and `out` needs room for array.count() values,
    // however few of them the caller keeps.
    const T* base = static_cast<const T*>(array.dataPointer());
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    const std::size_t rank = shape.size();
    std::vector<std::int64_t> index(rank, 0);
    std::int64_t offset = 0;
    for (std::int64_t i = 0; i < array.count(); ++i) {
        out[i] = convert(base[offset]);
        // Odometer step over the logical index, innermost axis first.
        for (std::size_t k = rank; k > 0; --k) {
            const std::size_t axis = k - 1;
            if (++index[axis] < shape[axis]) {
                offset += strides[axis];
                break;
            }
            // An axis that has run out goes back to its start and the next outer one advances. For
            // shape {2, 3} with strides {4, 1} the offsets are 0, 1, 2; then the inner axis takes
            // back 2, the outer adds 4, and 4, 5, 6 follow. Storage element 3 is padding and is
            // never read.
            offset -= strides[axis] * (shape[axis] - 1);
            index[axis] = 0;
        }
    }
}

}  // namespace

std::shared_ptr<MLMultiArray> inflectInt32Array(std::span<const std::int32_t> values,
                                                const std::vector<std::int64_t>& shape) {
    return packedArray(values, shape, MLMultiArrayDataType::int32);
}

std::shared_ptr<MLMultiArray> inflectFloat32Array(std::span<const float> values, const std::vector<std::int64_t>& shape) {
    return packedArray(values, shape, MLMultiArrayDataType::float32);
}

std::shared_ptr<platform::ml::MLFeatureProvider> runInflectModel(
    const platform::ml::MLModel& model, const std::map<std::string, std::shared_ptr<MLMultiArray>>& inputs) {
    // Building the features is inside the try as well, so a failure there is reported in the same
    // way as one from the prediction itself.
    try {
        std::map<std::string, platform::ml::MLFeatureValue> features;
        for (const auto& [name, array] : inputs) features.emplace(name, platform::ml::MLFeatureValue(array));
        const auto provider = makeDictionaryFeatureProvider(std::move(features));
        return compatPrediction(model, *provider);
    } catch (...) {
        throw InflectError::predictionFailed(platform::errorFromException(std::current_exception())->description());
    }
}

std::vector<float> readFloatOutput(const platform::ml::MLFeatureProvider& outputs, const std::string& name,
                                   std::size_t limit) {
    const auto array = multiArrayOutput(outputs, name);
    if (!array) throw InflectError::predictionFailed("missing output '" + name + "'");
    const MLMultiArrayDataType type = array->dataType();
    if (type == MLMultiArrayDataType::int32) throw InflectError::predictionFailed("unsupported dtype for '" + name + "'");
    const bool packed = array->isContiguous();
    // A padded array is gathered whole and cut after.
    const auto all = static_cast<std::size_t>(array->count());
    // With 1000 elements and a limit of 600, a packed array yields 600 values directly, while a
    // padded one needs room for all 1000 because gather() writes every element.
    const std::size_t count = packed ? std::min(all, limit) : all;
    std::vector<float> values(count);
    // Nothing to convert, so the data pointer of an empty array is not touched.
    if (count == 0) return values;
    switch (type) {
        case MLMultiArrayDataType::float32:
            if (packed) std::copy_n(static_cast<const float*>(array->dataPointer()), count, values.data());
            else gather<float>(*array, values.data(), [](float v) { return v; });
            break;
        case MLMultiArrayDataType::float16:
            if (packed) {
                platform::ml::convertHalfToFloat(static_cast<const platform::ml::Float16*>(array->dataPointer()),
                                                 values.data(), count);
            } else {
                gather<platform::ml::Float16>(*array, values.data(), platform::ml::halfToFloat);
            }
            break;
        case MLMultiArrayDataType::float64: {
            const auto narrow = [](double v) { return static_cast<float>(v); };
            if (packed) {
                const auto* source = static_cast<const double*>(array->dataPointer());
                std::transform(source, source + count, values.begin(), narrow);
            } else {
                gather<double>(*array, values.data(), narrow);
            }
            break;
        }
        case MLMultiArrayDataType::int32:
            break;
    }
    // Only the padded path can still be over the limit here; the packed count was capped before
    // copying.
    if (values.size() > limit) values.resize(limit);
    return values;
}

}  // namespace vocalith
