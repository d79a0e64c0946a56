#pragma once
// Multi-arrays laid out for the accelerator: 64-byte aligned, innermost rows padded to 16
// elements; zero-copy views into them, stride-aware copies and float16 conversion.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::ANEMemoryUtils {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

inline constexpr std::size_t aneAlignment = 64;  // bytes
inline constexpr std::int64_t aneTileSize = 16;  // elements

class ANEMemoryError : public platform::ErrorKind<ANEMemoryError> {
public:
    enum class Case { allocationFailed, invalidShape, unsupportedDataType };
    static constexpr const char* domainName = "Vocalith.ANEMemoryUtils.ANEMemoryError";

    static ANEMemoryError allocationFailed() { return ANEMemoryError(Case::allocationFailed, "allocationFailed"); }
    static ANEMemoryError invalidShape() { return ANEMemoryError(Case::invalidShape, "invalidShape"); }
    static ANEMemoryError unsupportedDataType() {
        return ANEMemoryError(Case::unsupportedDataType, "unsupportedDataType");
    }
    Case errorCase() const noexcept { return case_; }

private:
    ANEMemoryError(Case c, std::string name)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(name)), case_(c) {}
    Case case_;
};

// Innermost stride 1, the next one the innermost dimension raised to a multiple of 16, then
// products outwards: (1, 80, 3000) gives (240640, 3008, 1).
std::vector<std::int64_t> calculateOptimalStrides(std::span<const std::int64_t> shape);
std::size_t getElementSize(MLMultiArrayDataType dataType);

// Bytes an aligned array of this shape and type takes: its padded extent raised to a multiple of
// 64, at least 64.
std::size_t alignedAllocationSize(std::span<const std::int64_t> shape, MLMultiArrayDataType dataType);

// Throws ANEMemoryError::allocationFailed, or the platform's error when it refuses the shape.
std::shared_ptr<MLMultiArray> createAlignedArray(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                                                 bool zeroClear);

// A view `offset` elements into `source`, with the given shape and strides (default: the
// optimal strides of the shape). Writes through it change the source, which it keeps alive.
// Throws ANEMemoryError::invalidShape when the view would reach outside the source.
std::shared_ptr<MLMultiArray> createZeroCopyView(const std::shared_ptr<MLMultiArray>& from, std::int64_t offset,
                                                 std::vector<std::int64_t> shape,
                                                 std::optional<std::vector<std::int64_t>> strides = std::nullopt);

// Copies every element of `from` into `to`, whose strides may differ. Both must have the same
// shape and data type and an innermost stride of 1; otherwise DiarizerError::invalidArrayBounds.
void strideAwareCopy(const MLMultiArray& from, MLMultiArray& to);

// A new aligned float16 array with the values of a float32 array (by logical index, so padded
// layouts on either side stay correct). Throws ANEMemoryError::unsupportedDataType for other types.
std::shared_ptr<MLMultiArray> convertToFloat16(const MLMultiArray& source);

}  // namespace vocalith::ANEMemoryUtils
