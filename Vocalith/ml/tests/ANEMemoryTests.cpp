/*
 * Tests the padded, aligned array layout and the buffer pool built on it. The utility tests pin
 * down strides, allocation sizes, views and copies with worked numbers; the optimizer tests cover
 * pooling and offset copies, and that failures surface as `DiarizerError` where the utilities
 * throw `ANEMemoryError`. Most arrays come from `counting`, whose values give away their logical
 * index, so a misplaced row shows up at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "ArrayValues.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/ml/ANEMemoryOptimizer.h"
#include "Vocalith/ml/ANEMemoryUtils.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace U = vocalith::ANEMemoryUtils;

namespace {

// Runs the callable and returns the case of the error it throws, or nullopt when it returns
// normally. An exception of another type is not caught here and fails the test, so a comparison
// checks both the type and the case.
template <class E, class F>
std::optional<typename E::Case> caseOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// Element i holds i + 1 in logical order, whatever the strides: in a {4, 8} array the element at
// {1, 0} has index 8 and value 9. With `padded` false the platform's dense layout is used instead.
std::shared_ptr<MLMultiArray> counting(std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                                       bool padded = true) {
    auto a = padded ? U::createAlignedArray(std::move(shape), type, true) : MLMultiArray::make(std::move(shape), type);
    for (std::int64_t i = 0; i < a->count(); ++i) a->setValue(i, static_cast<double>(i + 1));
    return a;
}

}  // namespace

TEST(ANEMemoryUtils, StridesPadTheInnermostRowToSixteen) {
    struct Case {
        std::vector<std::int64_t> shape, strides;
    };
    // The innermost extent is rounded up to a multiple of 16 and the outer strides are products
    // from there: 3000 becomes 3008, and 80 * 3008 = 240640. Likewise 17 becomes 32 and 3 * 32 =
    // 96, while 16 stays as it is. A scalar has no strides, and an empty row gives an outer stride
    // of 0.
    for (const auto& c : std::vector<Case>{{{1, 80, 3000}, {240640, 3008, 1}},
                                           {{2, 5}, {16, 1}},
                                           {{7}, {1}},
                                           {{}, {}},
                                           {{3, 16}, {16, 1}},
                                           {{2, 3, 17}, {96, 32, 1}},
                                           {{4, 0}, {0, 1}}})
        EXPECT_EQ(U::calculateOptimalStrides(c.shape), c.strides) << platform::ml::describeShape(c.shape);
    EXPECT_EQ(U::getElementSize(MLMultiArrayDataType::float16), 2u);
    EXPECT_EQ(U::getElementSize(MLMultiArrayDataType::float64), 8u);
    EXPECT_EQ(U::getElementSize(MLMultiArrayDataType::int32), 4u);
}

TEST(ANEMemoryUtils, AlignedArraysArePaddedAlignedAndZeroed) {
    // Sizes are whole multiples of 64 bytes, with rows padded first: {1, 80, 3000} takes 240640 *
    // 4 = 962560 bytes, already a multiple. A scalar still counts as one element and so takes 64.
    EXPECT_EQ(U::alignedAllocationSize(std::vector<std::int64_t>{1}, MLMultiArrayDataType::float32), 64u);
    EXPECT_EQ(U::alignedAllocationSize(std::vector<std::int64_t>{1, 80, 3000}, MLMultiArrayDataType::float32), 962560u);
    EXPECT_EQ(U::alignedAllocationSize(std::vector<std::int64_t>{3, 5}, MLMultiArrayDataType::float16), 128u);  // 96 -> 128
    EXPECT_EQ(U::alignedAllocationSize(std::vector<std::int64_t>{}, MLMultiArrayDataType::float64), 64u);

    auto a = U::createAlignedArray({1, 80, 3000}, MLMultiArrayDataType::float32, true);
    EXPECT_EQ(a->strides(), (std::vector<std::int64_t>{240640, 3008, 1}));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a->dataPointer()) % 64, 0u);
    EXPECT_TRUE(a->ownsStorage());
    const auto* bytes = static_cast<const unsigned char*>(a->dataPointer());
    EXPECT_TRUE(std::all_of(bytes, bytes + 962560, [](unsigned char b) { return b == 0; }));
    // Index {0, 1, 0} lies one padded row into the storage, at element 3008 and not 3000.
    a->setValue({0, 1, 0}, 2.5);
    EXPECT_EQ(a->data<float>()[3008], 2.5f);

    // The product of the dimensions, 2 to the power of 80, does not fit in 64 bits, so this also
    // checks that the size does not wrap round to something small that could be allocated.
    EXPECT_EQ(caseOf<U::ANEMemoryError>([] { U::createAlignedArray({1ll << 40, 1ll << 40}, MLMultiArrayDataType::float32, true); }),
              U::ANEMemoryError::Case::allocationFailed);
    // A negative dimension is reported by a platform error, not by an allocation failure.
    EXPECT_THROW(U::createAlignedArray({2, -3}, MLMultiArrayDataType::float32, true), platform::Error);
}

TEST(ANEMemoryUtils, ViewsShareStorageAndStayInsideTheSource) {
    auto source = counting({4, 8}, MLMultiArrayDataType::float32);  // strides (16, 1): extent 64
    // The offset counts storage elements, padding included, so 16 is the start of row 1.
    auto view = U::createZeroCopyView(source, 16, {2, 8});           // rows 1 and 2
    EXPECT_EQ(view->strides(), (std::vector<std::int64_t>{16, 1}));
    EXPECT_EQ((*view)[0], 9.0);
    view->setValue(0, -1);
    // The write through the view shows in the source, which proves that the storage is shared.
    EXPECT_EQ(source->value({1, 0}), -1.0);

    // The extent of a (2, 8) view is 32 elements: offset 32 just fits, 33 exceeds by one.
    EXPECT_NO_THROW(U::createZeroCopyView(source, 32, {2, 8}));
    EXPECT_EQ(caseOf<U::ANEMemoryError>([&] { U::createZeroCopyView(source, 33, {2, 8}); }),
              U::ANEMemoryError::Case::invalidShape);
    EXPECT_EQ(caseOf<U::ANEMemoryError>([&] { U::createZeroCopyView(source, -1, {2}); }),
              U::ANEMemoryError::Case::invalidShape);
    // Strides whose first extent looks small but whose elements reach past the source.
    EXPECT_EQ(caseOf<U::ANEMemoryError>([&] { U::createZeroCopyView(source, 0, {2, 8}, std::vector<std::int64_t>{1, 16}); }),
              U::ANEMemoryError::Case::invalidShape);

    ANEMemoryOptimizer optimizer;
    // The optimizer takes the shape before the offset and reports the same overrun as its own
    // error type.
    EXPECT_EQ(caseOf<DiarizerError>([&] { optimizer.createZeroCopyView(source, {2, 8}, 33); }),
              DiarizerError::Case::invalidArrayBounds);
    // Offset 48 is the start of row 3, whose eighth value is 3 * 8 + 8 = 32.
    auto kept = optimizer.createZeroCopyView(source, {8}, 48);
    source.reset();
    EXPECT_EQ((*kept)[7], 32.0);  // the view keeps its source alive
}

TEST(ANEMemoryUtils, StrideAwareCopyMovesRowsBetweenLayouts) {
    auto padded = counting({2, 3, 5}, MLMultiArrayDataType::float16);
    auto plain = MLMultiArray::make({2, 3, 5}, MLMultiArrayDataType::float16);
    // Rows of 5 lie 16 elements apart in the source and 5 apart in the destination, so a single
    // block copy would carry padding along.
    U::strideAwareCopy(*padded, *plain);
    EXPECT_EQ(valuesOf(*plain), valuesOf(*padded));
    auto back = U::createAlignedArray({2, 3, 5}, MLMultiArrayDataType::float16, true);
    U::strideAwareCopy(*plain, *back);
    EXPECT_EQ(valuesOf(*back), valuesOf(*padded));
    auto same = U::createAlignedArray({2, 3, 5}, MLMultiArrayDataType::float16, true);
    U::strideAwareCopy(*padded, *same);  // equal strides: one block
    EXPECT_EQ(valuesOf(*same), valuesOf(*padded));

    // Faulty pairs are refused rather than copied out of bounds.
    float column[6] = {};
    // Same shape and type as its partner below, but with an inner stride of 2, so the elements of
    // a row would not be adjacent.
    auto strided = MLMultiArray::make(column, {3, 1}, MLMultiArrayDataType::float32, {1, 2});
    // The pairs differ in turn in row length, in shape with an equal count of 10, in data type,
    // and in inner stride.
    for (auto [from, to] : std::vector<std::pair<std::shared_ptr<MLMultiArray>, std::shared_ptr<MLMultiArray>>>{
             {counting({2, 5}, MLMultiArrayDataType::float32), counting({2, 4}, MLMultiArrayDataType::float32)},
             {counting({2, 5}, MLMultiArrayDataType::float32), counting({5, 2}, MLMultiArrayDataType::float32)},
             {counting({2, 5}, MLMultiArrayDataType::float32), counting({2, 5}, MLMultiArrayDataType::float16)},
             {counting({3, 1}, MLMultiArrayDataType::float32), strided},
         })
        EXPECT_EQ(caseOf<DiarizerError>([&from = from, &to = to] { U::strideAwareCopy(*from, *to); }), DiarizerError::Case::invalidArrayBounds);
    // Scalars have no dimensions to walk over, yet must be accepted.
    EXPECT_NO_THROW(U::strideAwareCopy(*MLMultiArray::make({}, MLMultiArrayDataType::float32),
                                       *MLMultiArray::make({}, MLMultiArrayDataType::float32)));
}

TEST(ANEMemoryUtils, ConvertToFloat16KeepsLogicalOrderInPaddedLayouts) {
    for (bool paddedSource : {false, true}) {
        auto source = counting({2, 5}, MLMultiArrayDataType::float32, paddedSource);
        // 0.1 has no exact half-precision form, so the stored bits show whether the value was
        // rounded as `floatToHalf` does it. Index 9 is row 1, column 4, hence storage element 16 +
        // 4 below.
        source->setValue(9, 0.1);
        auto half = U::convertToFloat16(*source);
        EXPECT_EQ(half->dataType(), MLMultiArrayDataType::float16);
        // The result is padded even when the source was dense.
        EXPECT_EQ(half->strides(), (std::vector<std::int64_t>{16, 1}));
        EXPECT_EQ(half->value({1, 0}), 6.0);
        EXPECT_EQ(half->data<platform::ml::Float16>()[16 + 4], platform::ml::floatToHalf(0.1f));
    }
    // A float64 source is refused, not narrowed in two steps.
    EXPECT_EQ(caseOf<U::ANEMemoryError>([] { U::convertToFloat16(*counting({2}, MLMultiArrayDataType::float64)); }),
              U::ANEMemoryError::Case::unsupportedDataType);
}

TEST(ANEMemoryOptimizer, PoolsBuffersByKeyShapeAndType) {
    ANEMemoryOptimizer optimizer;
    // The key names one buffer at a time; asking again with another shape or type replaces it, as
    // the steps below show.
    auto a = optimizer.getPooledBuffer("mel", {1, 80}, MLMultiArrayDataType::float32);
    a->setValue(3, 4);
    EXPECT_EQ(optimizer.getPooledBuffer("mel", {1, 80}, MLMultiArrayDataType::float32), a);
    EXPECT_EQ((*a)[3], 4.0);  // not cleared

    auto b = optimizer.getPooledBuffer("mel", {1, 81}, MLMultiArrayDataType::float32);
    EXPECT_NE(b, a);
    // A replacement starts zeroed, unlike a buffer that is handed out again.
    EXPECT_EQ((*b)[3], 0.0);
    EXPECT_EQ(optimizer.getPooledBuffer("mel", {1, 81}, MLMultiArrayDataType::float32), b);
    EXPECT_NE(optimizer.getPooledBuffer("mel", {1, 81}, MLMultiArrayDataType::float16), b);
    EXPECT_EQ((*a)[3], 4.0);  // the replaced buffer stays valid for its holder

    // An explicitly initialized buffer takes the key's place, so the next matching request returns
    // it.
    auto c = optimizer.initializePooledBuffer("mel", {1, 81}, MLMultiArrayDataType::float16);
    EXPECT_EQ(optimizer.getPooledBuffer("mel", {1, 81}, MLMultiArrayDataType::float16), c);
    optimizer.clearBufferPool();
    // `c` is still held here, so its address cannot be reused and a different pointer proves that
    // a new buffer was made.
    EXPECT_NE(optimizer.getPooledBuffer("mel", {1, 81}, MLMultiArrayDataType::float16), c);

    EXPECT_EQ(caseOf<DiarizerError>([&] {
                  optimizer.getPooledBuffer("huge", {1ll << 40, 1ll << 40}, MLMultiArrayDataType::float32);
              }),
              DiarizerError::Case::memoryAllocationFailed);
}

TEST(ANEMemoryOptimizer, OptimizedCopyWritesThroughStridesAndPads) {
    ANEMemoryOptimizer optimizer;
    // Seven values fit in ten elements only from offset 3 or lower, which leaves room to see both
    // ends of the destination.
    const std::vector<float> source = {1, 2, 3, 4, 5, 6, 7};
    for (bool padded : {false, true}) {
        auto dest = padded ? U::createAlignedArray({2, 5}, MLMultiArrayDataType::float32, true)
                           : MLMultiArray::make({2, 5}, MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 10; ++i) dest->setValue(i, -1);
        // Offset 2 fills indices 2 to 8. Without padding index 9 keeps its -1.
        optimizer.optimizedCopy(source, *dest, 2, false);
        EXPECT_EQ(valuesOf(*dest), (std::vector<double>{-1, -1, 1, 2, 3, 4, 5, 6, 7, -1}));
        // Three values go to indices 4 to 6, and the last argument has the rest, 7 to 9, set to
        // zero; what lies before the offset stays.
        optimizer.optimizedCopy(std::span(source).first(3), *dest, 4, true);
        EXPECT_EQ(valuesOf(*dest), (std::vector<double>{-1, -1, 1, 2, 1, 2, 3, 0, 0, 0}));
        if (padded) {
            // Storage element 5 is the first one after the five values of row 0; a copy that
            // ignored the strides would have written there.
            EXPECT_EQ(dest->data<float>()[5], 0.0f);  // padding between rows untouched
        }
        optimizer.optimizedCopy(source, *dest, 10, true);  // at the end: nothing to copy
        // Offset 10 equals the count and is still valid; 11 is the first one refused.
        EXPECT_EQ(caseOf<DiarizerError>([&] { optimizer.optimizedCopy(source, *dest, 11, false); }),
                  DiarizerError::Case::invalidArrayBounds);
    }
    auto ints = MLMultiArray::make({3}, MLMultiArrayDataType::int32);
    optimizer.optimizedCopy(source, *ints, 0, true);  // another type: silently nothing
    EXPECT_EQ(valuesOf(*ints), (std::vector<double>{0, 0, 0}));
}

TEST(ANEMemoryUtils, HugeShapesSaturateRatherThanOverflow) {
    // Rounding this up to a multiple of 16 would give 2 to the power of 63, one more than the type
    // can hold. The padded row therefore saturates at the maximum, and so do its product with 3
    // and the byte size.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 3;
    auto strides = U::calculateOptimalStrides(std::vector<std::int64_t>{4, 3, big});
    EXPECT_EQ(strides[1], std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(strides[0], std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(U::alignedAllocationSize(std::vector<std::int64_t>{4, 3, big}, MLMultiArrayDataType::float32),
              std::numeric_limits<std::size_t>::max());
}
