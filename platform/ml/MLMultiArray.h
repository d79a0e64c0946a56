#pragma once
// Tensors of the model layer: a shape, strides in elements (outermost first, possibly padded), one
// of four element types and a storage that is either owned or borrowed from the caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::ml {

// The raw numbers are Core ML's (they appear in messages); the low bits give the bit width.
enum class MLMultiArrayDataType : std::int32_t {
    float16 = 0x10000 | 16,
    float32 = 0x10000 | 32,
    float64 = 0x10000 | 64,
    int32 = 0x20000 | 32,
};

std::size_t elementSize(MLMultiArrayDataType type) noexcept;
std::string_view dataTypeName(MLMultiArrayDataType type) noexcept;  // "float16", "float32", ...
std::optional<MLMultiArrayDataType> dataTypeNamed(std::string_view name) noexcept;

// IEEE 754 half precision, kept as its bit pattern. Conversions round to nearest even; a NaN keeps
// the top ten bits of its payload, quiet or signalling (one bit set when none is left), as NumPy does.
using Float16 = std::uint16_t;
Float16 floatToHalf(float value) noexcept;
float halfToFloat(Float16 value) noexcept;
void convertFloatToHalf(const float* source, Float16* destination, std::size_t count) noexcept;
void convertHalfToFloat(const Float16* source, float* destination, std::size_t count) noexcept;

// The C++ element type that stores each data type (float16 as its bits).
template <class T>
constexpr std::optional<MLMultiArrayDataType> dataTypeOf() {
    if constexpr (std::is_same_v<T, float>) return MLMultiArrayDataType::float32;
    else if constexpr (std::is_same_v<T, double>) return MLMultiArrayDataType::float64;
    else if constexpr (std::is_same_v<T, std::int32_t>) return MLMultiArrayDataType::int32;
    else if constexpr (std::is_same_v<T, Float16>) return MLMultiArrayDataType::float16;
    else return std::nullopt;
}

// Row-major strides without padding.
std::vector<std::int64_t> contiguousStrides(std::span<const std::int64_t> shape);
std::string describeShape(std::span<const std::int64_t> shape);  // "[1, 80, 3000]"

// While one lives, every new array with storage of its own (make(shape, dataType)) made on this
// thread fails as when memory runs out, so that the failure paths of code making arrays can be
// tested. Arrays over caller memory and views are not affected; guards nest.
class ScopedArrayAllocationFailure {
public:
    ScopedArrayAllocationFailure();
    ~ScopedArrayAllocationFailure();
    ScopedArrayAllocationFailure(const ScopedArrayAllocationFailure&) = delete;
    ScopedArrayAllocationFailure& operator=(const ScopedArrayAllocationFailure&) = delete;
};

class MLMultiArray {
public:
    // Called with the data pointer when the array goes; absent for a borrowed view.
    using Deallocator = std::function<void(void* bytes)>;

    // A new contiguous, zero-filled array, aligned to 64 bytes. Throws MLModelError for a negative
    // dimension or a size that does not fit in memory.
    static std::shared_ptr<MLMultiArray> make(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType);
    // The same without the zero fill: the elements are unspecified until written, so the caller
    // writes every one of them before the array is read or handed on. For large arrays filled
    // whole next, where the fill is a pass over memory as costly as the filling itself.
    static std::shared_ptr<MLMultiArray> makeForOverwrite(std::vector<std::int64_t> shape,
                                                          MLMultiArrayDataType dataType);

    // An array over the caller's memory with the given strides; nothing is copied. Without a
    // deallocator the caller keeps the memory alive for as long as the array lives.
    static std::shared_ptr<MLMultiArray> make(void* dataPointer, std::vector<std::int64_t> shape,
                                              MLMultiArrayDataType dataType, std::vector<std::int64_t> strides,
                                              Deallocator deallocator = nullptr);

    // A view of `base` starting `elementOffset` elements into its storage, of the same data type;
    // writes through it change `base`, which it keeps alive. Throws MLModelError when the view
    // would reach outside the base's storage.
    static std::shared_ptr<MLMultiArray> makeView(std::shared_ptr<MLMultiArray> base, std::int64_t elementOffset,
                                                  std::vector<std::int64_t> shape, std::vector<std::int64_t> strides);

    ~MLMultiArray();
    MLMultiArray(const MLMultiArray&) = delete;
    MLMultiArray& operator=(const MLMultiArray&) = delete;

    const std::vector<std::int64_t>& shape() const noexcept { return shape_; }
    const std::vector<std::int64_t>& strides() const noexcept { return strides_; }
    MLMultiArrayDataType dataType() const noexcept { return dataType_; }
    std::int64_t count() const noexcept { return count_; }
    void* dataPointer() const noexcept { return data_; }
    // Bytes the storage spans: the farthest element any dimension reaches, times the element size.
    // Equal to count x element size exactly when the layout has no gaps.
    std::size_t byteLength() const noexcept { return byteLength_; }
    // Row-major strides without padding.
    bool isContiguous() const noexcept;
    // True when the storage is this array's alone: made by make(shape:dataType:) or handed over
    // with a deallocator. Views and borrowed memory are not.
    bool ownsStorage() const noexcept { return static_cast<bool>(deallocator_) && !base_; }

    // Typed pointer to the storage; throws when T does not store this array's data type.
    template <class T>
    T* data() const {
        checkElementType(dataTypeOf<T>());
        return static_cast<T*>(data_);
    }

    // Element access in logical row-major order, honouring the strides. Out-of-range indices throw
    // std::out_of_range.
    double operator[](std::int64_t linearIndex) const { return value(linearIndex); }
    double value(std::int64_t linearIndex) const;
    double value(std::span<const std::int64_t> index) const;
    double value(std::initializer_list<std::int64_t> index) const { return value(std::span(index.begin(), index.size())); }
    void setValue(std::int64_t linearIndex, double value);
    void setValue(std::span<const std::int64_t> index, double value);
    void setValue(std::initializer_list<std::int64_t> index, double v) { setValue(std::span(index.begin(), index.size()), v); }

    // Offset in elements of a logical linear index.
    std::int64_t storageOffset(std::int64_t linearIndex) const;

    std::string description() const;  // "MLMultiArray float32 [1, 4] strides [4, 1]"

private:
    MLMultiArray(void* data, std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                 std::vector<std::int64_t> strides, Deallocator deallocator);
    static std::shared_ptr<MLMultiArray> allocate(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                                                  bool zeroFill);
    void checkElementType(std::optional<MLMultiArrayDataType> type) const;
    double load(std::int64_t offset) const noexcept;
    void store(std::int64_t offset, double value) noexcept;

    void* data_;
    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> strides_;
    MLMultiArrayDataType dataType_;
    std::int64_t count_;
    std::size_t byteLength_;
    Deallocator deallocator_;
    std::shared_ptr<MLMultiArray> base_;  // what a view keeps alive
    // Made by the model layer for a prediction's result: its release belongs to that call.
    bool releaseIsPredictionTime_ = false;
    friend class MLModel;
    friend class MLPredictionSlots;
};

// Copies every element of `source` into `destination` by logical index, converting the element
// type where the two differ. The shapes must be equal (throws MLModelError otherwise). Contiguous
// arrays of one type are copied in one block.
void convertElements(const MLMultiArray& source, MLMultiArray& destination);

// A new contiguous array of `dataType` with the elements of `source`.
std::shared_ptr<MLMultiArray> convertedCopy(const MLMultiArray& source, MLMultiArrayDataType dataType);

}  // namespace platform::ml
