/*
 * Checks a flat vector against a shape and copies it into a new model-layer array; the two public
 * makers differ only in the element type and the stage name that goes into an error.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3MultiArray.h"

#include <cstring>
#include <string>

#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"

namespace vocalith::Supertonic3MultiArray {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// T and type must name the same element, because the copy's byte count comes from sizeof(T); the
// two wrappers below keep them paired.
template <class T>
std::shared_ptr<MLMultiArray> make(const std::vector<T>& values, const std::vector<std::int64_t>& shape,
                                   MLMultiArrayDataType type, const char* stage) {
    // A product that overflows can never equal the count: it is refused, not wrapped around.
    std::int64_t product = 1;
    bool overflow = false;
    for (std::int64_t d : shape) overflow = overflow || __builtin_mul_overflow(product, d, &product);
    // Shape {2, 3} needs six values, and {0, 5} needs none.
    if (overflow || product != static_cast<std::int64_t>(values.size())) {
        const std::string expected = overflow ? std::string("overflow") : std::to_string(product);
        throw Supertonic3Error::invalidTensorShape(stage, expected + " (shape " + Supertonic3Error::listText(shape) + ")",
                                                   std::to_string(values.size()));
    }
    // Every element is written next, so the array is made without a zero fill first.
    auto array = MLMultiArray::makeForOverwrite(shape, type);
    // With a zero dimension there is nothing to copy, and data() of an empty vector may be null,
    // which memcpy must not be given.
    if (!values.empty()) std::memcpy(array->dataPointer(), values.data(), values.size() * sizeof(T));
    return array;
}

}  // namespace

std::shared_ptr<MLMultiArray> makeFloat32(const std::vector<float>& values, const std::vector<std::int64_t>& shape) {
    return make(values, shape, MLMultiArrayDataType::float32, "makeFloat32");
}

std::shared_ptr<MLMultiArray> makeInt32(const std::vector<std::int32_t>& values, const std::vector<std::int64_t>& shape) {
    return make(values, shape, MLMultiArrayDataType::int32, "makeInt32");
}

}  // namespace vocalith::Supertonic3MultiArray
