/*
 * Builds the arrays that pass between synthesis stages and moves numbers in and out of them. A
 * builder first checks the value count against the shape, then allocates a buffer whose elements
 * are still unwritten, then fills it, so the fill must reach every element. Filling and reading
 * share one choice: when the strides leave no gaps, the buffer is handled as one flat run,
 * otherwise each element is fetched by its linear index. Shapes that cannot be represented or
 * allocated raise the model layer's error, while disagreeing counts raise the synthesiser's own.
 */
#include "Vocalith/synthesis/kokoro/KokoroAneMultiArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/core/HugePages.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "platform/ml/MLModelError.h"

namespace vocalith {

using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

[[noreturn]] void refuseShape(const std::vector<std::int64_t>& shape, const std::string& why) {
    throw platform::ml::MLModelError(platform::ml::MLModelErrorCode::parameters,
                                     "Cannot make MLMultiArray: shape " + platform::ml::describeShape(shape) + " " + why);
}

// The shape's element count (1 for no dimensions), refused when a dimension is negative or the
// product does not fit.
std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
    // Starting at 1 makes a shape without dimensions a scalar with one element.
    std::int64_t n = 1;
    for (std::int64_t d : shape) {
        // The sign is tested per dimension because two negatives would cancel: {-2, -3} would
        // otherwise pass as 6 elements.
        if (d < 0) refuseShape(shape, "has a negative dimension");
        // Order matters beside a zero: once n is 0 it stays 0, so {0, 2^40, 2^40} counts as 0, but
        // {2^40, 2^40, 0} overflows before the zero is reached and is refused.
        if (__builtin_mul_overflow(n, d, &n)) refuseShape(shape, "is too large");
    }
    return n;
}

// Row-major strides; refused when one does not fit (possible beside a zero dimension).
std::vector<std::int64_t> rowMajorStrides(const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size());
    std::int64_t stride = 1;
    // Walks from the last dimension to the first, storing the stride before multiplying it up: {2,
    // 3, 4} gives 12, 4, 1.
    for (auto k = static_cast<std::ptrdiff_t>(shape.size()) - 1; k >= 0; --k) {
        strides[static_cast<std::size_t>(k)] = stride;
        // The first dimension is never multiplied in, as no stride depends on it. {0, 2^40, 2^40}
        // has an element count of 0 yet is refused here, because its first stride would be 2^80.
        if (k > 0 && __builtin_mul_overflow(stride, shape[static_cast<std::size_t>(k)], &stride)) refuseShape(shape, "is too large");
    }
    return strides;
}

[[noreturn]] void shapeMismatch(const std::vector<std::int64_t>& shape, std::int64_t expected, std::int64_t got) {
    throw KokoroAneError::inputProcessingFailed("shape mismatch: expected " + std::to_string(expected) +
                                                " elements for shape " + platform::ml::describeShape(shape) +
                                                ", got " + std::to_string(got));
}

bool isPaddedType(MLMultiArrayDataType type) {
    switch (type) {
        case MLMultiArrayDataType::float16:
        case MLMultiArrayDataType::float32:
        case MLMultiArrayDataType::float64:
        case MLMultiArrayDataType::int32: return true;
    }
    return false;
}

// A padded array of `shape`. The padding is always zeroed; the elements only when `zeroElements`:
// callers that write every element next skip a pass over memory that, for the large stage
// outputs, costs more than the conversion itself. Large buffers are advised onto huge pages.
std::shared_ptr<MLMultiArray> allocatePadded(const std::vector<std::int64_t>& shape, MLMultiArrayDataType dataType,
                                             bool zeroElements) {
    // The model layer has no further element types; should one be added, it gets the layer's own
    // constructor, unpadded.
    if (!isPaddedType(dataType)) return MLMultiArray::make(shape, dataType);
    // Count and strides are worked out before the buffer exists, so a refused shape throws with
    // nothing to free.
    const std::int64_t count = elementCount(shape);
    auto strides = rowMajorStrides(shape);
    std::size_t elementBytes = 0, bytes = 0;
    // The extra 63 makes the division below round up instead of down. Ten int32 values need 40 +
    // 16384 = 16424 bytes; with 63 added that is 16487, which is cut to 257 * 64 = 16448.
    if (__builtin_mul_overflow(static_cast<std::size_t>(count), platform::ml::elementSize(dataType), &elementBytes) ||
        __builtin_add_overflow(elementBytes, kokoroMultiArrayPadding + 63, &bytes))
        refuseShape(shape, "is too large");
    bytes = bytes / 64 * 64;  // aligned_alloc wants a multiple of the alignment
    void* buffer = std::aligned_alloc(64, bytes);
    // The padding keeps the request above zero even for an empty shape, so a null pointer here can
    // only mean that the allocation failed.
    if (buffer == nullptr) refuseShape(shape, "does not fit in memory");
    // The advice is given before the memset below first touches the memory, so it can still
    // influence how those pages are backed.
    platform::adviseHugePages(buffer, bytes, true);
    if (zeroElements)
        std::memset(buffer, 0, bytes);
    else
        std::memset(static_cast<char*>(buffer) + elementBytes, 0, bytes - elementBytes);
    // The array takes over the buffer, and its deleter must be free, the counterpart of
    // aligned_alloc.
    return MLMultiArray::make(buffer, shape, dataType, std::move(strides), [](void* p) { std::free(p); });
}

// A padded array of `shape` for `count` values, after checking that the counts agree. Its elements
// are left for the caller to write, every one of them.
std::shared_ptr<MLMultiArray> makeFor(const std::vector<std::int64_t>& shape, MLMultiArrayDataType type,
                                      std::size_t count) {
    // Checked before allocating, so a wrong count costs no buffer and the fill that follows cannot
    // overrun.
    detail::checkValueCount(shape, count);
    return allocatePadded(shape, type, false);
}

}  // namespace

void detail::checkValueCount(const std::vector<std::int64_t>& shape, std::size_t count) {
    const std::int64_t expected = elementCount(shape);
    // The range test comes first because a count above the signed maximum would turn negative in
    // the cast and make the comparison meaningless.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        static_cast<std::int64_t>(count) != expected)
        shapeMismatch(shape, expected, static_cast<std::int64_t>(count));
}

std::shared_ptr<MLMultiArray> makePaddedMultiArray(const std::vector<std::int64_t>& shape,
                                                   MLMultiArrayDataType dataType) {
    return allocatePadded(shape, dataType, true);
}

void detail::fillValues(MLMultiArray& array, std::span<const std::int32_t> values) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!values.empty()) std::memcpy(array.data<std::int32_t>(), values.data(), values.size_bytes());
}

void detail::fillValues(MLMultiArray& array, std::span<const float> values) {
    // Anything other than Float16 is written as 32-bit floats, so callers may pass only arrays of
    // those two types.
    if (array.dataType() == MLMultiArrayDataType::float16)
        platform::ml::convertFloatToHalf(values.data(), array.data<Float16>(), values.size());
    else if (!values.empty())
        std::memcpy(array.data<float>(), values.data(), values.size_bytes());
}

std::shared_ptr<MLMultiArray> makeInt32MultiArray(const std::vector<std::int64_t>& shape,
                                                  std::span<const std::int32_t> values) {
    auto array = makeFor(shape, MLMultiArrayDataType::int32, values.size());
    detail::fillValues(*array, values);
    return array;
}

std::shared_ptr<MLMultiArray> makeFloat16MultiArray(const std::vector<std::int64_t>& shape,
                                                    std::span<const float> values) {
    auto array = makeFor(shape, MLMultiArrayDataType::float16, values.size());
    detail::fillValues(*array, values);
    return array;
}

std::shared_ptr<MLMultiArray> makeFloat32MultiArray(const std::vector<std::int64_t>& shape,
                                                    std::span<const float> values) {
    auto array = makeFor(shape, MLMultiArrayDataType::float32, values.size());
    detail::fillValues(*array, values);
    return array;
}

bool isDenseRowMajor(const MLMultiArray& array) noexcept {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    if (shape.size() != strides.size()) return false;
    std::int64_t expected = 1;
    for (auto k = static_cast<std::ptrdiff_t>(shape.size()) - 1; k >= 0; --k) {
        const auto i = static_cast<std::size_t>(k);
        // Sizes 0 and 1 count as 1, so they neither constrain their own stride nor change the
        // expected one. Shape {2, 1, 3} with strides {3, 99, 1} is dense.
        const std::int64_t size = shape[i] < 2 ? 1 : shape[i];
        if (size >= 2 && strides[i] != expected) return false;
        // An overflow answers false instead of throwing, which keeps the function noexcept and
        // sends callers down the element-by-element path.
        if (__builtin_mul_overflow(expected, size, &expected)) return false;
    }
    return true;
}

void copyElementsAsFloat(const MLMultiArray& source, MLMultiArray& destination, std::int64_t count) {
    // All bounds are checked before the first write, so a refused copy leaves the destination
    // untouched.
    if (count < 0 || count > source.count() || count > destination.count())
        throw KokoroAneError::inputProcessingFailed(
            "cannot copy " + std::to_string(count) + " elements from shape " +
            platform::ml::describeShape(source.shape()) + " (" + std::to_string(source.count()) +
            " elements) into shape " + platform::ml::describeShape(destination.shape()) + " (" +
            std::to_string(destination.count()) + " elements)");
    // Every value passes through a 32-bit float, so integers beyond 2^24 may be rounded: 16777217
    // arrives as 16777216.
    for (std::int64_t i = 0; i < count; ++i) destination.setValue(i, static_cast<float>(source.value(i)));
}

void detail::fillConverted(const MLMultiArray& source, MLMultiArray& result) {
    const auto count = static_cast<std::size_t>(source.count());
    const MLMultiArrayDataType target = result.dataType();
    // Both sides must be dense, since only then does buffer order equal linear index order on
    // each.
    if (isDenseRowMajor(source) && isDenseRowMajor(result)) {
        // Equal types keep their exact bits, with no detour through float.
        if (source.dataType() == target) {
            if (count > 0) std::memcpy(result.dataPointer(), source.dataPointer(), count * platform::ml::elementSize(target));
            return;
        }
        if (source.dataType() == MLMultiArrayDataType::float32 && target == MLMultiArrayDataType::float16) {
            platform::ml::convertFloatToHalf(source.data<float>(), result.data<Float16>(), count);
            return;
        }
        if (source.dataType() == MLMultiArrayDataType::float16 && target == MLMultiArrayDataType::float32) {
            platform::ml::convertHalfToFloat(source.data<Float16>(), result.data<float>(), count);
            return;
        }
    }
    // Reached by arrays with gaps and by type pairs without a bulk conversion, such as int32 or
    // float64 into a float type.
    copyElementsAsFloat(source, result, source.count());
}

namespace {

// A dense source of the target type is copied byte for byte, a dense source of the other float
// width converted in one call, anything else read element by element.
std::shared_ptr<MLMultiArray> convertToPadded(const std::vector<std::int64_t>& shape, const MLMultiArray& source,
                                              MLMultiArrayDataType target) {
    // The shape may differ from the source's as long as the counts agree, so {6} can become {2,
    // 3}. That same check guarantees the fill covers every unwritten element.
    auto result = makeFor(shape, target, static_cast<std::size_t>(source.count()));
    detail::fillConverted(source, *result);
    return result;
}

}  // namespace

std::shared_ptr<MLMultiArray> convertToFloat16MultiArray(const std::vector<std::int64_t>& shape,
                                                         const MLMultiArray& source) {
    return convertToPadded(shape, source, MLMultiArrayDataType::float16);
}

std::shared_ptr<MLMultiArray> convertToFloat32MultiArray(const std::vector<std::int64_t>& shape,
                                                         const MLMultiArray& source) {
    return convertToPadded(shape, source, MLMultiArrayDataType::float32);
}

std::vector<float> floatValues(const MLMultiArray& array) {
    const auto count = static_cast<std::size_t>(array.count());
    if (isDenseRowMajor(array)) {
        if (array.dataType() == MLMultiArrayDataType::float32) {
            const float* data = array.data<float>();
            return count > 0 ? std::vector<float>(data, data + count) : std::vector<float>();  // one pass, no zero fill
        }
        if (array.dataType() == MLMultiArrayDataType::float16) {
            // The vector is sized, not just reserved, because the conversion writes straight into
            // existing elements.
            std::vector<float> values(count);
            platform::ml::convertHalfToFloat(array.data<Float16>(), values.data(), count);
            return values;
        }
    }
    // Arrays with gaps and the remaining types, int32 and float64, are read one by one and
    // narrowed to float.
    std::vector<float> values;
    values.reserve(count);
    for (std::int64_t i = 0; i < array.count(); ++i) values.push_back(static_cast<float>(array.value(i)));
    return values;
}

}  // namespace vocalith
