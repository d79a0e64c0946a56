/*
 * Builds the pipeline's arrays in two steps: makeFor checks the count and allocates, then a shared
 * fill routine writes the elements. The array is uninitialised between the steps, so nothing may
 * read it or return it before the fill. The builders take plain values, the conversions another
 * array.
 */
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3MultiArray.h"

namespace vocalith::kokorov3 {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// An array for `count` values, after checking that the counts agree; every caller writes each of
// its elements next, so it is not zero-filled first.
std::shared_ptr<MLMultiArray> makeFor(const std::vector<std::int64_t>& shape, MLMultiArrayDataType type,
                                      std::size_t count) {
    // Runs before the allocation, so a mismatch throws without creating an array.
    detail::checkValueCount(shape, count);
    return MLMultiArray::makeForOverwrite(shape, type);
}

// Only the element counts have to agree, not the shapes: a [1, 6] source can become [1, 2, 3], its
// elements kept in linear order.
std::shared_ptr<MLMultiArray> convert(const std::vector<std::int64_t>& shape, const MLMultiArray& source,
                                      MLMultiArrayDataType target) {
    auto result = makeFor(shape, target, static_cast<std::size_t>(source.count()));
    detail::fillConverted(source, *result);
    return result;
}

}  // namespace

std::shared_ptr<MLMultiArray> makeInt32MultiArray(const std::vector<std::int64_t>& shape,
                                                  std::span<const std::int32_t> values) {
    auto array = makeFor(shape, MLMultiArrayDataType::int32, values.size());
    detail::fillValues(*array, values);
    return array;
}

std::shared_ptr<MLMultiArray> makeFloat32MultiArray(const std::vector<std::int64_t>& shape,
                                                    std::span<const float> values) {
    auto array = makeFor(shape, MLMultiArrayDataType::float32, values.size());
    detail::fillValues(*array, values);
    return array;
}

// Takes 32-bit floats and narrows them during the fill. A tie goes to the even neighbour: 1 +
// 2^-11, halfway between 1 and 1 + 2^-10, becomes 1.
std::shared_ptr<MLMultiArray> makeFloat16MultiArray(const std::vector<std::int64_t>& shape,
                                                    std::span<const float> values) {
    auto array = makeFor(shape, MLMultiArrayDataType::float16, values.size());
    detail::fillValues(*array, values);
    return array;
}

// Widening a Float16 source is exact, since a 32-bit float can hold each half-precision value.
std::shared_ptr<MLMultiArray> convertToFloat32(const std::vector<std::int64_t>& shape, const MLMultiArray& source) {
    return convert(shape, source, MLMultiArrayDataType::float32);
}

std::shared_ptr<MLMultiArray> convertToFloat16(const std::vector<std::int64_t>& shape, const MLMultiArray& source) {
    return convert(shape, source, MLMultiArrayDataType::float16);
}

}  // namespace vocalith::kokorov3
