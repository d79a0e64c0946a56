#pragma once
// Multi-arrays for the seven-stage synthesiser: padded, 64-byte aligned buffers with row-major
// strides, builders from plain arrays, and conversions between float widths that copy or convert
// dense arrays in one call and fall back to element-by-element reading otherwise.
//
// Sizes are checked: a shape whose element count or byte size overflows is refused as the model
// layer refuses it, and a count of values (or of a source's elements) that differs from the shape's
// throws KokoroAneError::inputProcessingFailed naming the shape and both counts, so that nothing is
// written past a buffer.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Bytes of zeros every padded buffer carries after its last element.
inline constexpr std::size_t kokoroMultiArrayPadding = 16384;

// A zero-filled array of `shape` over a 64-byte aligned buffer of count x element size + 16384
// bytes, freed when the array goes.
std::shared_ptr<platform::ml::MLMultiArray> makePaddedMultiArray(const std::vector<std::int64_t>& shape,
                                                                 platform::ml::MLMultiArrayDataType dataType);

std::shared_ptr<platform::ml::MLMultiArray> makeInt32MultiArray(const std::vector<std::int64_t>& shape,
                                                                std::span<const std::int32_t> values);
std::shared_ptr<platform::ml::MLMultiArray> makeFloat16MultiArray(const std::vector<std::int64_t>& shape,
                                                                  std::span<const float> values);
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32MultiArray(const std::vector<std::int64_t>& shape,
                                                                  std::span<const float> values);

// Row-major without gaps; dimensions of size 0 or 1 may have any stride.
bool isDenseRowMajor(const platform::ml::MLMultiArray& array) noexcept;

// Elements 0 to count - 1 of `source`, read as floats, into the same linear indices of
// `destination`. Throws when either array has fewer than `count` elements.
void copyElementsAsFloat(const platform::ml::MLMultiArray& source, platform::ml::MLMultiArray& destination,
                         std::int64_t count);

// New padded arrays of `shape` holding the source's elements; the source's element count must be
// the shape's.
std::shared_ptr<platform::ml::MLMultiArray> convertToFloat16MultiArray(const std::vector<std::int64_t>& shape,
                                                                       const platform::ml::MLMultiArray& source);
std::shared_ptr<platform::ml::MLMultiArray> convertToFloat32MultiArray(const std::vector<std::int64_t>& shape,
                                                                       const platform::ml::MLMultiArray& source);

// Every element in linear index order as a 32-bit float.
std::vector<float> floatValues(const platform::ml::MLMultiArray& array);

// Shared with the second generation's arrays, which are made by the model layer's own constructor
// instead of padded.
namespace detail {
// Throws KokoroAneError::inputProcessingFailed naming the shape and both counts unless `count`
// values fill `shape`.
void checkValueCount(const std::vector<std::int64_t>& shape, std::size_t count);
// The source's elements into `result` (same element count): a byte copy or one width conversion
// when both are dense, element by element otherwise.
void fillConverted(const platform::ml::MLMultiArray& source, platform::ml::MLMultiArray& result);
// The values into a dense array of their own type (Float16 for floats when `array` is Float16),
// whose element count the caller has checked.
void fillValues(platform::ml::MLMultiArray& array, std::span<const std::int32_t> values);
void fillValues(platform::ml::MLMultiArray& array, std::span<const float> values);
}  // namespace detail

}  // namespace vocalith
