/*
 * Pins down the behaviour of multi-dimensional arrays and of the half-precision conversions they
 * rely on. The first tests check type numbers, sizes and names, then compare scalar float/half
 * conversion with the bulk routines bit for bit. The later ones build arrays in three ways, as
 * owned storage, over caller memory and as views of another array, and check layout, indexing,
 * lifetime and refusals. Refused layouts are expected to throw MLModelError, while bad indices
 * throw std::out_of_range and a wrong element type throws std::logic_error. Expected offsets
 * follow one rule: the sum of index times stride, counted in elements.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "platform/ml/MLModelError.h"
#include "platform/ml/MLMultiArray.h"

using namespace platform::ml;

TEST(MLMultiArrayDataType, KeepsCoreMLRawNumbersAndSizes) {
    struct Case {
        MLMultiArrayDataType type;
        std::int32_t raw;
        std::size_t size;
        const char* name;
    };
    for (auto c : {Case{MLMultiArrayDataType::float16, 65552, 2, "float16"},
                   Case{MLMultiArrayDataType::float32, 65568, 4, "float32"},
                   Case{MLMultiArrayDataType::float64, 65600, 8, "float64"},
                   Case{MLMultiArrayDataType::int32, 131104, 4, "int32"}}) {
        // The numeric value of each enumerator is fixed here, so renumbering or reordering the
        // enum fails the test even if the rest of the code still agrees with itself.
        EXPECT_EQ(static_cast<std::int32_t>(c.type), c.raw) << c.name;
        EXPECT_EQ(elementSize(c.type), c.size) << c.name;
        EXPECT_EQ(dataTypeName(c.type), c.name);
        EXPECT_EQ(dataTypeNamed(c.name), c.type);
    }
    // An unknown name yields an empty optional instead of throwing, so callers have to test the
    // result.
    EXPECT_EQ(dataTypeNamed("int64"), std::nullopt);
}

TEST(Float16, ConvertsKnownValuesWithRoundToNearestEven) {
    struct Case {
        float value;
        Float16 bits;
    };
    // 65504 is the largest finite half and the next step would be 65536, so 65519 rounds down
    // while the midpoint 65520 becomes infinity. At the small end 2^-24 is the least subnormal:
    // 2^-26 is a quarter of it and goes to zero, 3 * 2^-26 is three quarters and rounds up to
    // 0x0001. 1 + 3 * 2^-11 lies midway between 0x3c01 and 0x3c02 and takes the even one.
    for (auto c : {Case{0.0f, 0x0000}, Case{-0.0f, 0x8000}, Case{1.0f, 0x3c00}, Case{-2.0f, 0xc000},
                   Case{0.1f, 0x2e66}, Case{65504.0f, 0x7bff}, Case{65519.0f, 0x7bff}, Case{65520.0f, 0x7c00},
                   Case{1e9f, 0x7c00}, Case{std::ldexp(1.0f, -24), 0x0001}, Case{std::ldexp(1.0f, -26), 0x0000},
                   Case{std::ldexp(3.0f, -26), 0x0001}, Case{std::ldexp(1.0f, -14), 0x0400},
                   Case{1.0f + std::ldexp(1.0f, -11), 0x3c00},  // a tie goes to even
                   Case{1.0f + 3 * std::ldexp(1.0f, -11), 0x3c02}, Case{INFINITY, 0x7c00}, Case{-INFINITY, 0xfc00}}) {
        // Comparing bit patterns rather than floats tells -0.0 (0x8000) from 0.0 (0x0000), which
        // are equal as floats.
        EXPECT_EQ(floatToHalf(c.value), c.bits) << c.value;
    }
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(NAN))));
}

TEST(Float16, NaNsKeepTheirPayloadInBulkAndScalar) {
    struct Case {
        std::uint32_t bits;
        Float16 half;
    };
    // A half keeps the top 10 of the 23 fraction bits. For 0x7fbbe41c these are 0x1df, giving
    // 0x7c00 + 0x1df = 0x7ddf with the quiet bit still clear. For 0x7f800001 they are all zero,
    // which would read as infinity, so the lowest bit is set to keep the result a NaN.
    const Case cases[] = {{0x7fc00000, 0x7e00}, {0xffc00000, 0xfe00}, {0x7fbbe41c, 0x7ddf},  // signalling stays so
                          {0x7f84d55a, 0x7c26}, {0x7f800001, 0x7c01}, {0xff801fff, 0xfc01},  // no payload left
                          {0x7fffffff, 0x7fff}};
    std::vector<float> values;
    for (const Case& c : cases) values.push_back(std::bit_cast<float>(c.bits));
    // Seven cases alone would not fill one group of eight; padding to 16 gives two full groups,
    // with the cases in the first.
    values.resize(16, 1.0f);  // the vector path takes eight at a time
    std::vector<Float16> bulk(values.size());
    convertFloatToHalf(values.data(), bulk.data(), values.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(floatToHalf(values[i]), cases[i].half) << std::hex << cases[i].bits;
        EXPECT_EQ(bulk[i], cases[i].half) << std::hex << cases[i].bits;
    }
}

TEST(Float16, EveryHalfSurvivesTheRoundTripAndBulkMatchesScalar) {
    std::vector<Float16> all(65536);
    std::vector<float> floats(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) all[i] = static_cast<Float16>(i);
    convertHalfToFloat(all.data(), floats.data(), all.size());
    std::vector<Float16> back(65536);
    convertFloatToHalf(floats.data(), back.data(), floats.size());
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // NaN never equals itself, so these patterns need isnan and skip the equality checks
        // below.
        if (std::isnan(halfToFloat(all[i]))) {
            ASSERT_TRUE(std::isnan(floats[i])) << i;
            continue;
        }
        ASSERT_EQ(floats[i], halfToFloat(all[i])) << i;
        // Covers what the float comparison above cannot: both zeros pass that one, but only the
        // right sign restores the original bits.
        ASSERT_EQ(back[i], all[i]) << i;
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-70000.0f, 70000.0f);
    // 1003 is 125 groups of eight plus three, so the bulk routine must also handle a remainder.
    std::vector<float> values(1003);
    // The range goes beyond 65504 so that overflow to infinity can occur, and the 1e-6 factor
    // brings about half of the values down to 0.07 or less in magnitude.
    for (auto& v : values) v = d(rng) * (rng() % 2 ? 1.0f : 1e-6f);
    std::vector<Float16> bulk(values.size());
    convertFloatToHalf(values.data(), bulk.data(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(bulk[i], floatToHalf(values[i])) << values[i];
}

TEST(MLMultiArray, ContiguousArraysAreZeroedAlignedAndRowMajor) {
    auto a = MLMultiArray::make({2, 3, 5}, MLMultiArrayDataType::float32);
    // Row-major strides are the products of the later dimensions: 3 * 5, then 5, then 1. Index {1,
    // 2, 4} below is therefore 15 + 10 + 4 = 29, the last element.
    EXPECT_EQ(a->strides(), (std::vector<std::int64_t>{15, 5, 1}));
    EXPECT_EQ(a->count(), 30);
    EXPECT_EQ(a->byteLength(), 120u);
    EXPECT_TRUE(a->isContiguous());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a->dataPointer()) % 64, 0u);
    for (std::int64_t i = 0; i < a->count(); ++i) EXPECT_EQ((*a)[i], 0.0);
    a->setValue({1, 2, 4}, 7.5);
    EXPECT_EQ(a->data<float>()[29], 7.5f);
    EXPECT_EQ((*a)[29], 7.5);
    // Typed access must match the stored type; it throws instead of reinterpreting the bytes.
    EXPECT_THROW(a->data<double>(), std::logic_error);

    // A zero dimension is a valid, empty array and not an error, unlike a negative one.
    auto empty = MLMultiArray::make({4, 0}, MLMultiArrayDataType::int32);
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->byteLength(), 0u);
}

TEST(MLMultiArray, ArraysForOverwriteHaveTheLayoutAndRefusalsOfZeroedOnes) {
    for (const auto& shape : {std::vector<std::int64_t>{2, 3, 5}, std::vector<std::int64_t>{7}, std::vector<std::int64_t>{4, 0}}) {
        const auto zeroed = MLMultiArray::make(shape, MLMultiArrayDataType::float16);
        // Only the layout is compared, because the contents of an array made for overwriting are
        // not something to rely on before they are written.
        const auto raw = MLMultiArray::makeForOverwrite(shape, MLMultiArrayDataType::float16);
        EXPECT_EQ(raw->shape(), zeroed->shape());
        EXPECT_EQ(raw->strides(), zeroed->strides());
        EXPECT_EQ(raw->byteLength(), zeroed->byteLength());
        EXPECT_EQ(raw->dataType(), MLMultiArrayDataType::float16);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raw->dataPointer()) % 64, 0u);
    }
    EXPECT_THROW(MLMultiArray::makeForOverwrite({2, -1}, MLMultiArrayDataType::float32), MLModelError);
    EXPECT_THROW(MLMultiArray::makeForOverwrite({1ll << 40, 1ll << 40}, MLMultiArrayDataType::float32), MLModelError);
    // Declared last because it makes owning allocations on this thread fail from here on; the
    // shape {2} below is valid, so the guard alone causes that throw.
    ScopedArrayAllocationFailure failing;
    EXPECT_THROW(MLMultiArray::makeForOverwrite({2}, MLMultiArrayDataType::float32), MLModelError);
}

TEST(MLMultiArray, ViewsOverCallerMemoryHonourPaddedStrides) {
    // Two rows of three, each row padded to four elements.
    float storage[8] = {1, 2, 3, -1, 4, 5, 6, -1};
    auto view = MLMultiArray::make(storage, {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    // The length includes the last row's padding: 2 rows * 4 floats * 4 bytes = 32, although the
    // last reachable element, 1 * 4 + 2 * 1 = 6, ends at byte 28.
    EXPECT_EQ(view->byteLength(), 32u);
    EXPECT_FALSE(view->isContiguous());
    std::vector<double> logical;
    for (std::int64_t i = 0; i < view->count(); ++i) logical.push_back((*view)[i]);
    EXPECT_EQ(logical, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // A single index counts logical elements, not storage slots: 3 means row 1, column 0, which
    // the stride of 4 places in storage[4].
    view->setValue(3, 40);
    EXPECT_EQ(storage[4], 40.0f);
    EXPECT_EQ(storage[3], -1.0f);  // padding untouched
    EXPECT_EQ(view->value({1, 2}), 6.0);
    // Three separate refusals: a flat index equal to the count, a row outside the shape, and too
    // few indices for two dimensions.
    EXPECT_THROW(view->value(6), std::out_of_range);
    EXPECT_THROW(view->value({2, 0}), std::out_of_range);
    EXPECT_THROW(view->value({0}), std::out_of_range);
}

TEST(MLMultiArray, RunsTheDeallocatorOnceAndNeverForBorrowedMemory) {
    int calls = 0;
    void* seen = nullptr;
    auto* memory = new float[4]();
    {
        // The deallocator captures locals by reference, so they must outlive the array. It runs
        // when the last shared pointer goes, here at the end of the inner scope.
        auto owned = MLMultiArray::make(memory, {4}, MLMultiArrayDataType::float32, {1}, [&](void* p) {
            ++calls;
            seen = p;
            delete[] static_cast<float*>(p);
        });
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, memory);

    // Refused arrays hand the memory back at once.
    calls = 0;
    // Two strides for one dimension is refused. The callee takes over the memory even when it
    // throws, so a caller that also freed it would free it twice.
    EXPECT_THROW(MLMultiArray::make(new float[4](), {4}, MLMultiArrayDataType::float32, {1, 1},
                                    [&](void* p) { ++calls; delete[] static_cast<float*>(p); }),
                 MLModelError);
    EXPECT_EQ(calls, 1);
}

TEST(MLMultiArray, RefusesImpossibleLayouts) {
    float x = 0;
    // True only when an MLModelError with the expected domain is thrown; a layout that is accepted
    // gives false, and any other exception type escapes and fails the test.
    auto refused = [](auto make) {
        try {
            make();
        } catch (const MLModelError& e) {
            return e.domain() == MLModelErrorDomain;
        }
        return false;
    };
    EXPECT_TRUE(refused([] { MLMultiArray::make({2, -1}, MLMultiArrayDataType::float32); }));
    EXPECT_TRUE(refused([] { MLMultiArray::make({1ll << 40, 1ll << 40}, MLMultiArrayDataType::float32); }));
    EXPECT_TRUE(refused([&] { MLMultiArray::make(&x, {1, 1}, MLMultiArrayDataType::float32, {1}); }));
    EXPECT_TRUE(refused([&] { MLMultiArray::make(&x, {1}, MLMultiArrayDataType::float32, {-1}); }));
    EXPECT_TRUE(refused([] { MLMultiArray::make(nullptr, {1}, MLMultiArrayDataType::float32, {1}); }));
    // The reach, about 2^62 * 4 = 2^64 elements, does not fit in 64 bits. The check has to detect
    // this before using the result, or a wrapped value could look small enough.
    EXPECT_TRUE(refused([&] { MLMultiArray::make(&x, {1ll << 62}, MLMultiArrayDataType::float32, {4}); }));
}

TEST(MLMultiArray, ConvertElementsFollowsLogicalOrderAcrossTypesAndStrides) {
    float padded[8] = {1.5f, 2, 3, 99, 4, 5, -6.25f, 99};
    auto source = MLMultiArray::make(padded, {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    for (auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32, MLMultiArrayDataType::float64,
                      MLMultiArrayDataType::int32}) {
        auto copy = convertedCopy(*source, type);
        EXPECT_TRUE(copy->isContiguous());
        for (std::int64_t i = 0; i < 6; ++i) {
            double expected = (*source)[i];
            // Conversion to int32 drops the fraction towards zero: 1.5 becomes 1 and -6.25 becomes
            // -6. The source values are exact in the float types, half included, so equality needs
            // no tolerance.
            if (type == MLMultiArrayDataType::int32) expected = std::trunc(expected);
            EXPECT_EQ((*copy)[i], expected) << dataTypeName(type) << " " << i;
        }
        // Back into a padded float16 layout.
        Float16 out[8] = {0, 0, 0, 0x7777, 0, 0, 0, 0x7777};
        auto back = MLMultiArray::make(out, {2, 3}, MLMultiArrayDataType::float16, {4, 1});
        convertElements(*copy, *back);
        // The 0x7777 marker sits in the row padding; writing the six elements as one contiguous
        // block would overwrite it.
        EXPECT_EQ(out[3], 0x7777);
        // The fraction was already lost in the int32 copy, so converting back to float16 cannot
        // restore it.
        EXPECT_EQ((*back)[5], type == MLMultiArrayDataType::int32 ? -6.0 : -6.25);
    }
    // Both arrays hold six elements, so it is the shapes that must match, not just the counts.
    auto wrong = MLMultiArray::make({3, 2}, MLMultiArrayDataType::float32);
    EXPECT_THROW(convertElements(*source, *wrong), MLModelError);

    // Out-of-range values saturate when they become int32.
    auto big = MLMultiArray::make({2}, MLMultiArrayDataType::float64);
    big->setValue(0, 1e12);
    // NaN has no nearest integer and is defined to become 0, while 1e12 is clamped to the int32
    // maximum.
    big->setValue(1, NAN);
    auto ints = convertedCopy(*big, MLMultiArrayDataType::int32);
    EXPECT_EQ((*ints)[0], 2147483647.0);
    EXPECT_EQ((*ints)[1], 0.0);
}

TEST(MLMultiArray, ViewsShareTheirBaseAndStayInsideIt) {
    auto base = MLMultiArray::make({4, 4}, MLMultiArrayDataType::float32);
    EXPECT_TRUE(base->ownsStorage());
    std::weak_ptr<MLMultiArray> weakBase = base;
    // The offset is in elements: 5 is row 1, column 1 of a base four wide. View index {1, 1} is 5
    // + 4 + 1 = 10, the same slot as base {2, 2}.
    auto view = MLMultiArray::makeView(base, 5, {2, 2}, {4, 1});  // rows 1-2, columns 1-2
    EXPECT_FALSE(view->ownsStorage());
    view->setValue({1, 1}, 3);
    EXPECT_EQ(base->value({2, 2}), 3.0);
    base.reset();
    EXPECT_FALSE(weakBase.expired());  // the view keeps its base alive
    EXPECT_EQ(view->value({1, 1}), 3.0);

    auto again = MLMultiArray::make({2, 3}, MLMultiArrayDataType::float16);
    // Elements 3 to 5 end exactly at the base's count of 6. An empty view may even start at 6, but
    // not at 7.
    EXPECT_NO_THROW(MLMultiArray::makeView(again, 3, {3}, {1}));
    EXPECT_NO_THROW(MLMultiArray::makeView(again, 6, {0}, {1}));
    // The limit applies to the last element reached, not to the element count: shape {2, 3} has
    // six elements like the base, but strides {1, 3} reach 1 * 1 + 2 * 3 = 7, beyond the last
    // index 5.
    for (auto [offset, shape, strides] : std::vector<std::tuple<std::int64_t, std::vector<std::int64_t>, std::vector<std::int64_t>>>{
             {4, {3}, {1}},             // one past the end
             {-1, {2}, {1}},            // before the start
             {0, {2, 3}, {1, 3}},       // strides that jump past the end
             {7, {0}, {1}},             // an empty view past the end
             {0, {2}, {1ll << 62}},     // overflowing reach
         })
        EXPECT_THROW(MLMultiArray::makeView(again, offset, shape, strides), MLModelError) << offset;

    float borrowed[2] = {};
    EXPECT_FALSE(MLMultiArray::make(borrowed, {2}, MLMultiArrayDataType::float32, {1})->ownsStorage());
}

// The failure seam: owning arrays made on the guarded thread fail as out of memory, for as long as
// a guard lives; other threads, caller memory and views are untouched.
TEST(MLMultiArray, AnAllocationFailureGuardFailsOwningArraysOnItsThreadOnly) {
    // Made before the guard, since an owning array could not be created under it.
    auto base = MLMultiArray::make({4}, MLMultiArrayDataType::float32);
    float memory[4] = {};
    {
        ScopedArrayAllocationFailure outer;
        {
            // Ending an inner guard must not lift the failure while the outer one lives, so guards
            // have to nest rather than clear a plain flag.
            ScopedArrayAllocationFailure inner;
        }
        try {
            MLMultiArray::make({2, 3}, MLMultiArrayDataType::int32);
            ADD_FAILURE() << "made an array under the guard";
        } catch (const MLModelError& e) {
            EXPECT_NE(std::string(e.what()).find("out of memory for shape [2, 3]"), std::string::npos) << e.what();
        }
        EXPECT_NO_THROW(MLMultiArray::make(memory, {4}, MLMultiArrayDataType::float32, {1}));
        EXPECT_NO_THROW(MLMultiArray::makeView(base, 1, {2}, {1}));
        std::shared_ptr<MLMultiArray> elsewhere;
        // Joining at once makes it safe to read the pointer afterwards and keeps the allocation
        // within the outer guard's lifetime.
        std::thread([&] { elsewhere = MLMultiArray::make({2}, MLMultiArrayDataType::float32); }).join();
        EXPECT_TRUE(elsewhere);
    }
    // The same shape and type that failed above now succeeds, showing that the guard leaves
    // nothing behind.
    EXPECT_NO_THROW(MLMultiArray::make({2, 3}, MLMultiArrayDataType::int32));
}
