/*
 * Creates, views, reads, writes and converts strided tensors of four element types. The factories
 * check shapes, strides and bounds before calling the private constructor, which does its
 * arithmetic unchecked and relies on them. Single-element access first turns an index into a
 * checked storage offset, then goes through load or store, which trust that offset and use double
 * as the common type. Bulk copies take a block path when both layouts are contiguous and otherwise
 * walk row by row along the strides. The half-precision routines serve both routes, with F16C
 * instructions where the processor has them.
 */
#include "platform/ml/MLMultiArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelError.h"

namespace platform::ml {

std::size_t elementSize(MLMultiArrayDataType type) noexcept {
    // The low byte of the enum value is the width in bits: float64 is 0x10000 | 64, so 64 / 8
    // gives 8 bytes. A new element type must keep this encoding, because allocation sizes and
    // bounds checks depend on it.
    return static_cast<std::size_t>(static_cast<std::int32_t>(type) & 0xff) / 8;
}

std::string_view dataTypeName(MLMultiArrayDataType type) noexcept {
    switch (type) {
        case MLMultiArrayDataType::float16: return "float16";
        case MLMultiArrayDataType::float32: return "float32";
        case MLMultiArrayDataType::float64: return "float64";
        case MLMultiArrayDataType::int32: return "int32";
    }
    // Reached only by a value outside the enumerators, such as an integer cast to the enum.
    return "unknown";
}

std::optional<MLMultiArrayDataType> dataTypeNamed(std::string_view name) noexcept {
    for (auto t : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32, MLMultiArrayDataType::float64,
                   MLMultiArrayDataType::int32})
        if (dataTypeName(t) == name) return t;
    // "double" is accepted as a second spelling on input; dataTypeName still gives "float64" for
    // the result.
    if (name == "double") return MLMultiArrayDataType::float64;
    return std::nullopt;
}

// ---- half precision ----

Float16 floatToHalf(float value) noexcept {
    // Works on the bit pattern. With the sign removed, comparing the patterns as unsigned integers
    // orders the magnitudes, with NaNs above infinity, so plain integer thresholds select the
    // case.
    std::uint32_t f;
    std::memcpy(&f, &value, 4);
    const std::uint32_t sign = f & 0x80000000u;
    f ^= sign;
    std::uint32_t o;
    if (f > 0x7f800000u) {  // NaN: the payload's top bits, quiet or signalling, never infinity
        o = 0x7c00u | ((f >> 13) & 0x3ffu);
        // A payload held only in the 13 dropped bits would leave the pattern of infinity:
        // 0x7f800001 first gives 0x7c00, then becomes 0x7c01.
        if (o == 0x7c00u) o |= 1u;
    } else if (f >= (127u + 16u) << 23) {  // 65536 and above, infinities
        // Values from 65520 up to 65536 do not come here; the rounding carry in the last branch
        // takes them to the same 0x7c00.
        o = 0x7c00u;
    } else if (f < 113u << 23) {  // a subnormal half or zero: let the FPU round
        // These are the bits of 0.5f (exponent field 126). Floats in [0.5, 1) are spaced 2^-24
        // apart, which is the step of subnormal halves, so the addition below rounds to that step,
        // to nearest even in the default rounding mode.
        constexpr std::uint32_t magicBits = ((127u - 15u) + (23u - 10u) + 1u) << 23;
        float magic;
        std::memcpy(&magic, &magicBits, 4);
        float v;
        std::memcpy(&v, &f, 4);
        v += magic;
        std::memcpy(&o, &v, 4);
        // What remains above the bits of 0.5 is the count of 2^-24 steps: an input of 2^-24 gives
        // 1. An input that rounds up to 2^-14 gives 0x400, which is already the smallest normal
        // half.
        o -= magicBits;
    } else {
        const std::uint32_t mantissaOdd = (f >> 13) & 1u;
        // Rebias the exponent from 127 to 15 (f is at least 113 << 23 here) and round half to even.
        f -= (127u - 15u) << 23;
        // The 13 dropped bits carry into the result when they exceed half (0x1000), or equal it
        // while the kept mantissa is odd. A carry out of the mantissa raises the exponent, which
        // is the correct next value. For 1.0f, 0x3f800000 becomes 0x07800000 after the rebias and
        // 0x3c00 after the shift.
        f += 0xfffu;
        f += mantissaOdd;
        o = f >> 13;
    }
    // The sign moves from bit 31 to bit 15, so negative zero and the sign of a NaN survive.
    return static_cast<Float16>(o | (sign >> 16));
}

float halfToFloat(Float16 h) noexcept {
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading one, so the value is mantissa x 2^-24. The
        // product is exact, and the sign is added as a bit afterwards so that 0x8000 becomes
        // -0.0f.
        float v = static_cast<float>(mantissa) * (1.0f / 16777216.0f);  // 2^-24
        std::memcpy(&bits, &v, 4);
        bits |= sign;
    } else if (exponent == 31) {
        // A zero mantissa gives infinity; any other mantissa stays in the top bits of the float's
        // payload.
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        // 112 is the difference of the biases, 127 - 15. For 0x3c00 the exponent 15 becomes 127,
        // which is 1.0f.
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    float out;
    std::memcpy(&out, &bits, 4);
    return out;
}

#if defined(__x86_64__)
// The target attribute allows F16C instructions in this function alone, so the rest still runs on
// processors without them. Call it only after hasF16c() has returned true.
__attribute__((target("f16c"))) static void floatToHalfF16c(const float* s, Float16* d, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(s + i);
        // The rounding mode is fixed in the instruction, so the result follows the scalar rule of
        // nearest even whatever mode the thread has set.
        __m128i h = _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), h);
        // The instruction quiets signalling NaNs; the scalar rule keeps them as they are.
        if (int nans = _mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)))
            for (int k = 0; k < 8; ++k)
                if (nans & (1 << k)) d[i + k] = floatToHalf(s[i + k]);
    }
    // The remainder that does not fill a block of eight: for 20 elements, two blocks and then four
    // scalar conversions.
    for (; i < n; ++i) d[i] = floatToHalf(s[i]);
}
// Unaligned loads and stores are used, so neither pointer needs more than the alignment of its
// element type. The same precondition on hasF16c() holds here.
__attribute__((target("f16c"))) static void halfToFloatF16c(const Float16* s, float* d, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(d + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
    for (; i < n; ++i) d[i] = halfToFloat(s[i]);
}
static bool hasF16c() {
    // Read from CPUID: clang does not know "f16c" as a feature name of __builtin_cpu_supports.
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // __get_cpuid returns 0 when the processor does not offer leaf 1, and that counts as no
        // support. The static keeps the answer, so the query runs once.
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
    }();
    return has;
}
#endif

void convertFloatToHalf(const float* source, Float16* destination, std::size_t count) noexcept {
#if defined(__x86_64__)
    if (hasF16c()) return floatToHalfF16c(source, destination, count);
#endif
    for (std::size_t i = 0; i < count; ++i) destination[i] = floatToHalf(source[i]);
}

void convertHalfToFloat(const Float16* source, float* destination, std::size_t count) noexcept {
#if defined(__x86_64__)
    if (hasF16c()) return halfToFloatF16c(source, destination, count);
#endif
    for (std::size_t i = 0; i < count; ++i) destination[i] = halfToFloat(source[i]);
}

// ---- shapes ----

std::vector<std::int64_t> contiguousStrides(std::span<const std::int64_t> shape) {
    // Built from the innermost dimension outwards: [1, 80, 3000] gives [240000, 3000, 1]. An empty
    // shape gives no strides.
    std::vector<std::int64_t> strides(shape.size());
    std::int64_t s = 1;
    for (std::size_t k = shape.size(); k > 0; --k) {
        strides[k - 1] = s;
        s *= shape[k - 1];
    }
    return strides;
}

std::string describeShape(std::span<const std::int64_t> shape) {
    std::string out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(shape[i]);
    }
    return out + "]";
}

namespace {

// Marked noreturn because the callers go on as if the refused condition were false, without a
// return of their own.
[[noreturn]] void refuse(const std::string& why) {
    throw MLModelError(MLModelErrorCode::parameters, "Cannot make MLMultiArray: " + why);
}

// Elements of the shape, or an error when a dimension is negative or the product overflows.
std::int64_t checkedCount(std::span<const std::int64_t> shape) {
    // Starting at 1 makes the empty shape a scalar with one element. A zero dimension makes the
    // count 0, but the loop goes on, so [0, -1] is still refused for its negative dimension.
    std::int64_t n = 1;
    for (auto d : shape) {
        if (d < 0) refuse("negative dimension in shape " + describeShape(shape));
        if (__builtin_mul_overflow(n, d, &n)) refuse("shape " + describeShape(shape) + " is too large");
    }
    return n;
}

}  // namespace

namespace {
// A counter rather than a flag, so that an inner guard ending does not switch off the outer one.
// Being per thread, it leaves allocations on other threads alone.
thread_local int failingAllocations = 0;
}  // namespace

ScopedArrayAllocationFailure::ScopedArrayAllocationFailure() { ++failingAllocations; }
ScopedArrayAllocationFailure::~ScopedArrayAllocationFailure() { --failingAllocations; }

std::shared_ptr<MLMultiArray> MLMultiArray::allocate(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                                                     bool zeroFill) {
    const std::int64_t n = checkedCount(shape);
    // Placed after the shape check, so a negative or overflowing shape reports its own error even
    // while failures are simulated.
    if (failingAllocations > 0) refuse("out of memory for shape " + describeShape(shape));
    // The limit of 64 below the maximum keeps the rounding up in the next step from wrapping
    // around to a small allocation.
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(n), elementSize(dataType), &bytes) ||
        bytes > std::numeric_limits<std::size_t>::max() - 64)
        refuse("shape " + describeShape(shape) + " is too large");
    // aligned_alloc needs a size that is a multiple of the alignment: 10 float32 elements take 40
    // bytes and get 64. The minimum of 64 gives an empty array real storage too.
    const std::size_t allocation = std::max<std::size_t>(64, (bytes + 63) / 64 * 64);
    void* memory = std::aligned_alloc(64, allocation);
    if (memory == nullptr) refuse("out of memory for shape " + describeShape(shape));
    // Without the fill, only the slack after the last element is zeroed.
    if (zeroFill)
        std::memset(memory, 0, allocation);
    else
        std::memset(static_cast<char*>(memory) + bytes, 0, allocation - bytes);
    // Computed in a statement of its own because the constructor call moves the shape away, and
    // the order in which arguments are evaluated is not fixed.
    auto strides = contiguousStrides(shape);
    return std::shared_ptr<MLMultiArray>(
        new MLMultiArray(memory, std::move(shape), dataType, std::move(strides), [](void* p) { std::free(p); }));
}

std::shared_ptr<MLMultiArray> MLMultiArray::make(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType) {
    return allocate(std::move(shape), dataType, true);
}

std::shared_ptr<MLMultiArray> MLMultiArray::makeForOverwrite(std::vector<std::int64_t> shape,
                                                             MLMultiArrayDataType dataType) {
    return allocate(std::move(shape), dataType, false);
}

std::shared_ptr<MLMultiArray> MLMultiArray::make(void* dataPointer, std::vector<std::int64_t> shape,
                                                 MLMultiArrayDataType dataType, std::vector<std::int64_t> strides,
                                                 Deallocator deallocator) {
    // Take ownership first, so that a refused array still hands its memory back.
    struct Guard {
        void* p;
        Deallocator* d;
        ~Guard() {
            // Two separate cases are skipped: d is null once the array has taken over, and *d is
            // empty when the memory is only borrowed.
            if (d && *d) (*d)(p);
        }
    } guard{dataPointer, &deallocator};
    if (strides.size() != shape.size())
        refuse(std::to_string(strides.size()) + " strides for shape " + describeShape(shape));
    const std::int64_t n = checkedCount(shape);
    for (std::size_t k = 0; k < strides.size(); ++k) {
        std::int64_t reach = 0;
        // A stride of zero passes, which lets a dimension repeat the same elements.
        if (strides[k] < 0) refuse("negative stride in " + describeShape(strides));
        // Ensures that extent x stride x element size fits in 64 bits for each dimension, since
        // the constructor multiplies these again without a check. The caller's memory itself
        // cannot be measured here, so its real size remains the caller's responsibility.
        if (__builtin_mul_overflow(shape[k], strides[k], &reach) ||
            __builtin_mul_overflow(reach, static_cast<std::int64_t>(elementSize(dataType)), &reach))
            refuse("strides " + describeShape(strides) + " reach past memory");
    }
    // A null pointer is accepted for an array without elements.
    if (dataPointer == nullptr && n > 0) refuse("no storage for shape " + describeShape(shape));
    auto array = std::shared_ptr<MLMultiArray>(
        new MLMultiArray(dataPointer, std::move(shape), dataType, std::move(strides), std::move(deallocator)));
    // The array now calls the deallocator. The local one has been moved from and its state is
    // unspecified, so the guard must not look at it any more.
    guard.d = nullptr;
    return array;
}

std::shared_ptr<MLMultiArray> MLMultiArray::makeView(std::shared_ptr<MLMultiArray> base, std::int64_t elementOffset,
                                                     std::vector<std::int64_t> shape,
                                                     std::vector<std::int64_t> strides) {
    if (!base) refuse("a view needs a base array");
    if (strides.size() != shape.size())
        refuse(std::to_string(strides.size()) + " strides for shape " + describeShape(shape));
    const std::int64_t n = checkedCount(shape);
    // The farthest element the view reaches must lie inside the base's storage.
    std::int64_t last = elementOffset;
    bool overflow = elementOffset < 0;
    // An empty view has no farthest element, and a zero dimension would make shape[k] - 1
    // negative, so the walk is skipped for it.
    for (std::size_t k = 0; k < shape.size() && n > 0; ++k) {
        std::int64_t step = 0;
        if (strides[k] < 0) refuse("negative stride in " + describeShape(strides));
        // The farthest element has the highest index in each dimension. Shape [2, 3] with strides
        // [4, 1] at offset 4 ends at 4 + 4 + 2 = 10, which fits a base of 12 elements; at offset 6
        // it ends at 12 and is refused.
        overflow = overflow || __builtin_mul_overflow(shape[k] - 1, strides[k], &step) ||
                   __builtin_add_overflow(last, step, &last);
    }
    // Counted from the base's own data pointer, so for a view of a view both the offset and the
    // limit are relative to the inner view.
    const auto available = static_cast<std::int64_t>(base->byteLength() / elementSize(base->dataType()));
    // An offset equal to the available count is allowed for an empty view, which may sit right at
    // the end.
    if (overflow || elementOffset > available || (n > 0 && last >= available))
        refuse("a view of shape " + describeShape(shape) + " at offset " + std::to_string(elementOffset) +
               " reaches outside " + base->description());
    auto* data = static_cast<char*>(base->dataPointer()) +
                 static_cast<std::ptrdiff_t>(elementOffset) * static_cast<std::ptrdiff_t>(elementSize(base->dataType()));
    auto type = base->dataType();
    // No deallocator, because the memory belongs to the base; the view holds a reference to the
    // base instead, which may in turn hold one to its own base.
    auto view = std::shared_ptr<MLMultiArray>(new MLMultiArray(data, std::move(shape), type, std::move(strides), nullptr));
    view->base_ = std::move(base);
    return view;
}

MLMultiArray::MLMultiArray(void* data, std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                           std::vector<std::int64_t> strides, Deallocator deallocator)
    : data_(data),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      dataType_(type),
      count_(1),
      byteLength_(0),
      deallocator_(std::move(deallocator)) {
    // The span is the largest extent x stride, so it includes the padding of the last row: [2, 3]
    // with strides [4, 1] spans 8 elements, though it holds 6 and the last one lies at offset 6.
    std::int64_t span = 0;
    for (std::size_t k = 0; k < shape_.size(); ++k) {
        count_ *= shape_[k];
        span = std::max(span, shape_[k] * strides_[k]);
    }
    if (shape_.empty()) span = 1;  // a scalar
    // Needed because another dimension can still give a positive span: [0, 4] with strides [4, 1]
    // would otherwise count 4 elements.
    if (count_ == 0) span = 0;
    byteLength_ = static_cast<std::size_t>(span) * elementSize(dataType_);
}

MLMultiArray::~MLMultiArray() {
    if (releaseIsPredictionTime_) {
        // Declared first, so it is alive while the storage is released. The base is reset by hand
        // for the same reason: members are otherwise destroyed after the body, when the timer is
        // already gone.
        const detail::PredictionReleaseTimer timer;
        if (deallocator_) deallocator_(data_);
        deallocator_ = nullptr;
        base_.reset();
        return;
    }
    if (deallocator_) deallocator_(data_);
}

bool MLMultiArray::isContiguous() const noexcept {
    std::int64_t s = 1;
    for (std::size_t k = shape_.size(); k > 0; --k) {
        const std::size_t axis = k - 1;
        // The stride of a dimension of size 1 is never multiplied by anything but index 0, so it
        // is ignored: [1, 4] with strides [99, 1] is contiguous.
        if (shape_[axis] != 1 && strides_[axis] != s) return false;
        s *= shape_[axis];
    }
    return true;
}

void MLMultiArray::checkElementType(std::optional<MLMultiArrayDataType> type) const {
    // An empty optional, which dataTypeOf gives for an unsupported T, compares unequal to every
    // data type and so throws as well.
    if (type != dataType_)
        throw std::logic_error("MLMultiArray of " + std::string(dataTypeName(dataType_)) +
                               " read through another element type");
}

std::int64_t MLMultiArray::storageOffset(std::int64_t linearIndex) const {
    // This also protects the divisions below: a zero dimension makes count_ 0, so no index gets
    // past this check.
    if (linearIndex < 0 || linearIndex >= count_)
        throw std::out_of_range("MLMultiArray index " + std::to_string(linearIndex) + " outside " +
                                std::to_string(count_) + " elements");
    std::int64_t offset = 0;
    for (std::size_t k = shape_.size(); k > 0; --k) {
        // Peels off the innermost index first. With shape [2, 3] and strides [4, 1], index 5 gives
        // 5 % 3 = 2, then 5 / 3 = 1 for the row, and the offset is 2 + 1 x 4 = 6.
        offset += (linearIndex % shape_[k - 1]) * strides_[k - 1];
        linearIndex /= shape_[k - 1];
    }
    return offset;
}

static std::int64_t offsetOf(std::span<const std::int64_t> index, const std::vector<std::int64_t>& shape,
                             const std::vector<std::int64_t>& strides) {
    if (index.size() != shape.size())
        throw std::out_of_range("MLMultiArray index of rank " + std::to_string(index.size()) + " for shape " +
                                describeShape(shape));
    std::int64_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) {
        // Each axis is checked by itself, because an index too large for one axis could still
        // produce an offset inside the storage: {0, 3} in shape [2, 3] would read the next row or
        // its padding.
        if (index[k] < 0 || index[k] >= shape[k])
            throw std::out_of_range("MLMultiArray index " + describeShape(index) + " outside shape " +
                                    describeShape(shape));
        offset += index[k] * strides[k];
    }
    return offset;
}

// Does no bounds check; the offset must come from storageOffset or offsetOf. Each of the four
// types converts to double without loss.
double MLMultiArray::load(std::int64_t offset) const noexcept {
    switch (dataType_) {
        case MLMultiArrayDataType::float16: return halfToFloat(static_cast<const Float16*>(data_)[offset]);
        case MLMultiArrayDataType::float32: return static_cast<const float*>(data_)[offset];
        case MLMultiArrayDataType::float64: return static_cast<const double*>(data_)[offset];
        case MLMultiArrayDataType::int32: return static_cast<const std::int32_t*>(data_)[offset];
    }
    return 0;
}

void MLMultiArray::store(std::int64_t offset, double v) noexcept {
    switch (dataType_) {
        case MLMultiArrayDataType::float16:
            static_cast<Float16*>(data_)[offset] = floatToHalf(static_cast<float>(v));
            break;
        case MLMultiArrayDataType::float32: static_cast<float*>(data_)[offset] = static_cast<float>(v); break;
        case MLMultiArrayDataType::float64: static_cast<double*>(data_)[offset] = v; break;
        case MLMultiArrayDataType::int32: {
            // Saturate rather than invoke undefined behaviour on out-of-range values.
            constexpr double lo = std::numeric_limits<std::int32_t>::min();
            constexpr double hi = std::numeric_limits<std::int32_t>::max();
            // NaN is stored as 0, 3e9 as 2147483647, and -1.7 as -1, since the cast cuts off the
            // fraction. Both limits are exact in a double.
            static_cast<std::int32_t*>(data_)[offset] =
                v != v ? 0 : static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
            break;
        }
    }
}

double MLMultiArray::value(std::int64_t linearIndex) const { return load(storageOffset(linearIndex)); }
double MLMultiArray::value(std::span<const std::int64_t> index) const { return load(offsetOf(index, shape_, strides_)); }
void MLMultiArray::setValue(std::int64_t linearIndex, double v) { store(storageOffset(linearIndex), v); }
void MLMultiArray::setValue(std::span<const std::int64_t> index, double v) {
    store(offsetOf(index, shape_, strides_), v);
}

std::string MLMultiArray::description() const {
    return "MLMultiArray " + std::string(dataTypeName(dataType_)) + " " + describeShape(shape_) + " strides " +
           describeShape(strides_);
}

// ---- copies ----

namespace {

// Float16 is an alias of uint16_t, so it needs branches of its own: a plain cast would convert the
// bit pattern as an integer and turn 1.0 (0x3c00) into 15360.
template <class S, class D>
void convertRow(const S* s, std::int64_t ss, D* d, std::int64_t ds, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        const S v = s[i * ss];
        if constexpr (std::is_same_v<S, Float16> && std::is_same_v<D, Float16>) {
            d[i * ds] = v;
        } else if constexpr (std::is_same_v<S, Float16>) {
            d[i * ds] = static_cast<D>(halfToFloat(v));
        } else if constexpr (std::is_same_v<D, Float16>) {
            d[i * ds] = floatToHalf(static_cast<float>(v));
        } else if constexpr (std::is_same_v<D, std::int32_t> && !std::is_same_v<S, std::int32_t>) {
            constexpr S lo = static_cast<S>(std::numeric_limits<std::int32_t>::min());
            constexpr S hi = static_cast<S>(std::numeric_limits<std::int32_t>::max());
            d[i * ds] = v != v ? 0 : static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
        } else {
            // Float32 cannot hold every int32, so large integers are rounded here: 16777217
            // becomes 16777216.
            d[i * ds] = static_cast<D>(v);
        }
    }
}

// Turns the run-time type into a compile-time one: f receives a value whose type alone matters.
// Two nested calls cover each pair of source and destination types.
template <class F>
void withElementType(MLMultiArrayDataType t, F&& f) {
    switch (t) {
        case MLMultiArrayDataType::float16: return f(Float16{});
        case MLMultiArrayDataType::float32: return f(float{});
        case MLMultiArrayDataType::float64: return f(double{});
        case MLMultiArrayDataType::int32: return f(std::int32_t{});
    }
}

}  // namespace

void convertElements(const MLMultiArray& source, MLMultiArray& destination) {
    if (source.shape() != destination.shape())
        throw MLModelError(MLModelErrorCode::featureType, "Cannot copy an array of shape " +
                                                              describeShape(source.shape()) + " into one of shape " +
                                                              describeShape(destination.shape()));
    const std::int64_t n = source.count();
    // The row walk divides by the length of the last dimension, which could be zero in an empty
    // array.
    if (n == 0) return;
    const bool bothContiguous = source.isContiguous() && destination.isContiguous();
    if (bothContiguous && source.dataType() == destination.dataType()) {
        // memmove rather than memcpy, because both arrays may be views that overlap in the same
        // base.
        std::memmove(destination.dataPointer(), source.dataPointer(),
                     static_cast<std::size_t>(n) * elementSize(source.dataType()));
        return;
    }
    if (bothContiguous && source.dataType() == MLMultiArrayDataType::float32 &&
        destination.dataType() == MLMultiArrayDataType::float16)
        return convertFloatToHalf(source.data<float>(), destination.data<Float16>(), static_cast<std::size_t>(n));
    if (bothContiguous && source.dataType() == MLMultiArrayDataType::float16 &&
        destination.dataType() == MLMultiArrayDataType::float32)
        return convertHalfToFloat(source.data<Float16>(), destination.data<float>(), static_cast<std::size_t>(n));

    const auto& shape = source.shape();
    const std::size_t rank = shape.size();
    // A scalar has no last dimension and is treated as one row of one element with stride 1.
    const std::int64_t rowLength = rank == 0 ? 1 : shape[rank - 1];
    const std::int64_t ss = rank == 0 ? 1 : source.strides()[rank - 1];
    const std::int64_t ds = rank == 0 ? 1 : destination.strides()[rank - 1];
    // Holds the position in the dimensions outside the row. It is empty for rank 0 and 1, where a
    // single row covers everything.
    std::vector<std::int64_t> index(rank == 0 ? 0 : rank - 1, 0);
    withElementType(source.dataType(), [&](auto s0) {
        using S = decltype(s0);
        withElementType(destination.dataType(), [&](auto d0) {
            using D = decltype(d0);
            const S* sBase = static_cast<const S*>(source.dataPointer());
            D* dBase = static_cast<D*>(destination.dataPointer());
            // For shape [2, 2, 3] there are 12 / 3 = 4 rows, and the index runs through [0, 0],
            // [0, 1], [1, 0] and [1, 1].
            for (std::int64_t row = 0, rows = n / rowLength; row < rows; ++row) {
                // Offsets are computed separately for each side, since the two arrays may be
                // padded differently although their shapes are equal.
                std::int64_t so = 0, dOff = 0;
                for (std::size_t k = 0; k < index.size(); ++k) {
                    so += index[k] * source.strides()[k];
                    dOff += index[k] * destination.strides()[k];
                }
                convertRow(sBase + so, ss, dBase + dOff, ds, rowLength);
                for (std::size_t k = index.size(); k > 0; --k) {
                    // Counts like an odometer: the innermost outer dimension advances first, and
                    // one that reaches its extent returns to 0 and carries into the next. After
                    // the last row the index is back at zero.
                    if (++index[k - 1] < shape[k - 1]) break;
                    index[k - 1] = 0;
                }
            }
        });
    });
}

std::shared_ptr<MLMultiArray> convertedCopy(const MLMultiArray& source, MLMultiArrayDataType dataType) {
    // Only the shape is taken over, so padding in the source disappears in the copy, and the shape
    // check in convertElements holds by construction.
    auto copy = MLMultiArray::make(source.shape(), dataType);
    convertElements(source, *copy);
    return copy;
}

}  // namespace platform::ml
