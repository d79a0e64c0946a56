/*
 * Allocates, views, copies and converts multi-arrays whose innermost rows are padded to whole
 * tiles. Size and strides are worked out separately from the same shape and must agree:
 * paddedExtent has to equal strides[0] x shape[0], or the last rows would fall outside the
 * allocation. A new array comes from either mmap or the heap, and carries the deleter that matches
 * its origin.
 */
#include "Vocalith/ml/ANEMemoryUtils.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "Vocalith/foundation/DiarizerError.h"
#include "platform/core/Sanitizers.h"

namespace vocalith::ANEMemoryUtils {

std::vector<std::int64_t> calculateOptimalStrides(std::span<const std::int64_t> shape) {
    const std::size_t r = shape.size();
    std::vector<std::int64_t> strides(r);
    // Without this return, r - 1 would wrap around for an empty shape.
    if (r == 0) return strides;
    // Shapes too large for memory saturate instead of overflowing; allocation refuses them later.
    constexpr std::int64_t saturated = std::numeric_limits<std::int64_t>::max();
    strides[r - 1] = 1;
    if (r >= 2) {
        // Integer division rounds the row up to whole tiles: 3000 + 15 = 3015, 3015 / 16 = 188,
        // 188 x 16 = 3008.
        std::int64_t inner = 0;
        strides[r - 2] = __builtin_add_overflow(shape[r - 1], aneTileSize - 1, &inner)
                             ? saturated
                             : inner / aneTileSize * aneTileSize;
        // Runs from r - 3 down to 0 and not at all for rank 2; the decrement inside the test keeps
        // the unsigned index from wrapping. The builtin stores the wrapped product even on
        // overflow, so it has to be overwritten.
        for (std::size_t k = r - 2; k-- > 0;)
            if (__builtin_mul_overflow(strides[k + 1], shape[k + 1], &strides[k])) strides[k] = saturated;
    }
    return strides;
}

std::size_t getElementSize(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataType::float16: return 2;
        case MLMultiArrayDataType::float64: return 8;
        default: return 4;
    }
}

namespace {

// Elements the padded layout spans (strides[0] x shape[0]); nullopt when it does not fit in memory.
std::optional<std::size_t> paddedExtent(std::span<const std::int64_t> shape) {
    if (shape.empty()) return 0;
    std::int64_t extent = 1;
    const std::size_t r = shape.size();
    for (std::size_t k = 0; k < r; ++k) {
        std::int64_t d = shape[k];
        // Mirrors calculateOptimalStrides: a single dimension is not padded, so (100) spans 100
        // elements while (1, 100) spans 112.
        if (k == r - 1 && r >= 2) {
            if (__builtin_add_overflow(d, aneTileSize - 1, &d)) return std::nullopt;
            d = d / aneTileSize * aneTileSize;
        }
        if (__builtin_mul_overflow(extent, d, &extent)) return std::nullopt;
    }
    return static_cast<std::size_t>(extent);
}

// Counts the padding after the last row too, since it multiplies the outermost stride by the
// outermost dimension.
std::size_t viewExtent(const std::vector<std::int64_t>& shape, const std::vector<std::int64_t>& strides) {
    return shape.empty() ? 0 : static_cast<std::size_t>(strides[0] * shape[0]);
}

void freeAligned(void* p) { std::free(p); }

// Under AddressSanitizer large arrays stay on the heap, where it sees their bounds.
constexpr bool kernelZeroedPages = !platform::addressSanitized;

// From this size on, zero-filled arrays are fresh pages of their own: the kernel hands them out
// zeroed and only when first touched, so an array that is overwritten anyway (a model input
// window) or never used (a prewarmed spare) costs no pass over its memory.
constexpr std::size_t kZeroedPagesFrom = std::size_t(256) << 10;

std::shared_ptr<MLMultiArray> zeroedPagesArray(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                                               std::size_t size) {
    // Page alignment also satisfies the 64-byte alignment. Failure is MAP_FAILED, not a null
    // pointer.
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw ANEMemoryError::allocationFailed();
    auto strides = calculateOptimalStrides(shape);
    // munmap needs the mapped length again, so the deleter carries it.
    return MLMultiArray::make(memory, std::move(shape), dataType, std::move(strides),
                              [size](void* p) { ::munmap(p, size); });
}

}  // namespace

std::size_t alignedAllocationSize(std::span<const std::int64_t> shape, MLMultiArrayDataType dataType) {
    auto extent = paddedExtent(shape);
    std::size_t bytes = 0;
    // The largest size_t stands for "cannot be allocated", which createAlignedArray tests for.
    // Keeping the byte count one alignment below it leaves room for the rounding. A float32 array
    // of shape (100) needs 400 bytes and gets 448; an empty one still gets 64.
    if (!extent || __builtin_mul_overflow(*extent, getElementSize(dataType), &bytes) ||
        bytes > std::numeric_limits<std::size_t>::max() - aneAlignment)
        return std::numeric_limits<std::size_t>::max();
    return std::max(aneAlignment, (bytes + aneAlignment - 1) / aneAlignment * aneAlignment);
}

std::shared_ptr<MLMultiArray> createAlignedArray(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                                                 bool zeroClear) {
    // Must come before sizing, where two negative dimensions would multiply into a plausible
    // positive extent.
    for (auto d : shape)
        if (d < 0) return MLMultiArray::make(std::move(shape), dataType);  // the platform refuses it with its error
    const std::size_t size = alignedAllocationSize(shape, dataType);
    if (size == std::numeric_limits<std::size_t>::max()) throw ANEMemoryError::allocationFailed();
    // A caller that does not ask for zeroes gets heap memory at any size.
    if (zeroClear && kernelZeroedPages && size >= kZeroedPagesFrom) return zeroedPagesArray(std::move(shape), dataType, size);
    // aligned_alloc wants a size that is a multiple of the alignment, which alignedAllocationSize
    // ensures.
    void* memory = std::aligned_alloc(aneAlignment, size);
    if (memory == nullptr) throw ANEMemoryError::allocationFailed();
    if (zeroClear) std::memset(memory, 0, size);
    // Computed in its own statement because make takes the shape by move.
    auto strides = calculateOptimalStrides(shape);
    return MLMultiArray::make(memory, std::move(shape), dataType, std::move(strides), &freeAligned);
}

std::shared_ptr<MLMultiArray> createZeroCopyView(const std::shared_ptr<MLMultiArray>& from, std::int64_t offset,
                                                 std::vector<std::int64_t> shape,
                                                 std::optional<std::vector<std::int64_t>> strides) {
    std::vector<std::int64_t> viewStrides = strides ? std::move(*strides) : calculateOptimalStrides(shape);
    if (viewStrides.size() != shape.size() || offset < 0) throw ANEMemoryError::invalidShape();
    for (std::size_t k = 0; k < shape.size(); ++k)
        if (shape[k] < 0 || viewStrides[k] < 0) throw ANEMemoryError::invalidShape();
    // The check compares whole extents, padding included, so it is stricter than the last element
    // alone. In a one-dimensional source of 120 elements, a (2, 50) view with default strides (64,
    // 1) ends at 128 and is refused, although its last element is at 113.
    const std::size_t sourceExtent = viewExtent(from->shape(), from->strides());
    std::int64_t viewEnd = 0;
    if (!shape.empty() && __builtin_mul_overflow(viewStrides[0], shape[0], &viewEnd)) throw ANEMemoryError::invalidShape();
    if (__builtin_add_overflow(viewEnd, offset, &viewEnd) || static_cast<std::size_t>(viewEnd) > sourceExtent)
        throw ANEMemoryError::invalidShape();
    // Strides need not be row-major: the view's farthest element must lie inside the source as well.
    try {
        return MLMultiArray::makeView(from, offset, std::move(shape), std::move(viewStrides));
    } catch (const platform::Error&) {
        throw ANEMemoryError::invalidShape();
    }
}

void strideAwareCopy(const MLMultiArray& from, MLMultiArray& to) {
    const auto& shape = from.shape();
    if (shape != to.shape() || from.dataType() != to.dataType()) throw DiarizerError::invalidArrayBounds();
    const std::size_t r = shape.size();
    if (r == 0) return;
    // A unit innermost stride is what lets each row below be copied as one block.
    if (from.strides()[r - 1] != 1 || to.strides()[r - 1] != 1) throw DiarizerError::invalidArrayBounds();
    // Also guards the division by shape[r - 1] further down.
    if (from.count() == 0) return;
    const std::size_t size = getElementSize(from.dataType());
    const auto* src = static_cast<const char*>(from.dataPointer());
    auto* dst = static_cast<char*>(to.dataPointer());
    // With equal strides both sides share one layout, so the storage moves in one piece, padding
    // included; the smaller byte length bounds it.
    if (from.strides() == to.strides()) {
        std::memmove(dst, src, std::min(from.byteLength(), to.byteLength()));
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(shape[r - 1]) * size;
    // Counts through the outer dimensions like an odometer, last one fastest. Shape (2, 3, 100)
    // has 600 / 100 = 6 rows, visited as (0,0), (0,1), (0,2), (1,0) and so on. For rank 1 it is
    // empty and the single row starts at offset 0.
    std::vector<std::int64_t> index(r - 1, 0);
    for (std::int64_t row = 0, rows = from.count() / shape[r - 1]; row < rows; ++row) {
        // Offsets are in elements until scaled by size. For row (1,2) of that shape, contiguous
        // strides (300, 100, 1) give 500 and padded strides (336, 112, 1) give 560.
        std::int64_t so = 0, d = 0;
        for (std::size_t k = 0; k + 1 < r; ++k) {
            so += index[k] * from.strides()[k];
            d += index[k] * to.strides()[k];
        }
        std::memcpy(dst + d * static_cast<std::int64_t>(size), src + so * static_cast<std::int64_t>(size), rowBytes);
        for (std::size_t k = r - 1; k-- > 0;) {
            if (++index[k] < shape[k]) break;
            index[k] = 0;
        }
    }
}

std::shared_ptr<MLMultiArray> convertToFloat16(const MLMultiArray& source) {
    if (source.dataType() != MLMultiArrayDataType::float32) throw ANEMemoryError::unsupportedDataType();
    // Not cleared, because the conversion fills the elements; the row padding keeps unspecified
    // contents.
    auto result = createAlignedArray(source.shape(), MLMultiArrayDataType::float16, false);
    platform::ml::convertElements(source, *result);
    return result;
}

}  // namespace vocalith::ANEMemoryUtils
