/*
 * Checks the helpers that build, convert and read multi-arrays: layout and zeroed padding, refusal
 * of shapes and counts that do not fit, and conversion between element types. Many tests build a
 * source array, convert it and read it back through floatValues, so a failure there can come from
 * more than one step. Where a test needs its own strides, it lays an MLMultiArray over a vector,
 * since the padded builder takes only a shape and a type. The tests share no state, but the NumPy
 * comparison needs the file named by KOKORO_HALF_REFERENCE.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/KokoroAneMultiArray.h"
#include "platform/ml/MLModelError.h"

using namespace vocalith;
using platform::ml::Float16;
using platform::ml::MLModelError;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

namespace {

// Takes a length in bytes, so one helper serves every element type. It is stricter than comparing
// floats with zero: -0.0f has its sign bit set and fails.
bool allZero(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Failure messages print the pattern rather than the number, because NaNs with different payloads
// would otherwise look alike.
std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace

TEST(KokoroAneMultiArray, PaddedArraysAreAlignedZeroedAndRowMajorForEveryElementType) {
    struct Case {
        MLMultiArrayDataType type;
        std::size_t elementBytes;
    };
    for (const Case c : {Case{MLMultiArrayDataType::float32, 4}, Case{MLMultiArrayDataType::float16, 2},
                         Case{MLMultiArrayDataType::float64, 8}, Case{MLMultiArrayDataType::int32, 4}}) {
        auto array = makePaddedMultiArray({1, 3, 4}, c.type);
        EXPECT_EQ(array->shape(), (Shape{1, 3, 4}));
        // Strides count elements, not bytes, so they are the same for all four types: 1 for the
        // last dimension, then 4, then 3 * 4 = 12.
        EXPECT_EQ(array->strides(), (Shape{12, 4, 1}));
        EXPECT_EQ(array->dataType(), c.type);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->dataPointer()) % 64, 0u);
        EXPECT_TRUE(array->ownsStorage()) << "the buffer goes with the array";
        // Data and padding zeroed; reading the whole span also shows it is allocated (ASan).
        const std::size_t span = 12 * c.elementBytes + kokoroMultiArrayPadding;
        EXPECT_TRUE(allZero(array->dataPointer(), span)) << dataTypeName(c.type);
    }
    // An empty shape is a scalar: the product over no dimensions is 1.
    EXPECT_EQ(makePaddedMultiArray({}, MLMultiArrayDataType::float32)->count(), 1);
    auto empty = makePaddedMultiArray({2, 0, 3}, MLMultiArrayDataType::float32);
    EXPECT_EQ(empty->count(), 0);
    // An array with no elements still has its padding, so its data pointer must be readable.
    EXPECT_TRUE(allZero(empty->dataPointer(), kokoroMultiArrayPadding));
}

TEST(KokoroAneMultiArray, ShapesThatOverflowOrGoNegativeAreRefused) {
    const std::int64_t big = std::int64_t{1} << 40;
    // The third shape has a zero in front, so its product would be 0, yet the overflow in the rest
    // must still be refused. In the last, 2^62 * 4 = 2^64 would wrap to 0 in 64 bits and pass for
    // an empty array.
    for (const Shape& shape : {Shape{big, big}, Shape{-1, 4}, Shape{0, big, big}, Shape{std::int64_t{1} << 62, 4}}) {
        EXPECT_THROW(makePaddedMultiArray(shape, MLMultiArrayDataType::float32), MLModelError)
            << platform::ml::describeShape(shape);
    }
}

TEST(KokoroAneMultiArray, BuildersCopyOrConvertValuesInOrder) {
    auto ints = makeInt32MultiArray({2, 2}, std::vector<std::int32_t>{3, -7, 0, 2147483647});
    EXPECT_EQ(ints->dataType(), MLMultiArrayDataType::int32);
    // A float has 24 significant bits, so 2147483647 comes back rounded to 2147483648.
    EXPECT_EQ(floatValues(*ints), (std::vector<float>{3, -7, 0, 2147483648.0f}));
    auto floats = makeFloat32MultiArray({3}, std::vector<float>{1.0f, -2.5f, 0.1f});
    EXPECT_EQ(floatValues(*floats), (std::vector<float>{1.0f, -2.5f, 0.1f}));
    auto halves = makeFloat16MultiArray({1, 3}, std::vector<float>{1.0f, -2.5f, 0.1f});
    const Float16* h = halves->data<Float16>();
    // Compares raw bits, not values. For instance -2.5 is -1.25 * 2^1: sign set, biased exponent
    // 16, fraction 256 of 1024, which gives 0xC100.
    EXPECT_EQ(h[0], 0x3C00);
    EXPECT_EQ(h[1], 0xC100);
    EXPECT_EQ(h[2], 0x2E66);  // 0.1 rounded to the nearest half
    // The padding starts right behind the third half, at byte 6, so a conversion that writes in
    // whole vectors must leave no trace there.
    EXPECT_TRUE(allZero(h + 3, kokoroMultiArrayPadding));
    EXPECT_EQ(floatValues(*makeFloat32MultiArray({}, std::vector<float>{4.0f})), std::vector<float>{4.0f});
}

TEST(KokoroAneMultiArray, CountsThatDoNotMatchTheShapeAreRefusedNamingBoth) {
    const std::vector<float> five(5, 1.0f);
    // Caught by hand instead of with EXPECT_THROW because the case and the text are checked too;
    // FAIL leaves the test if nothing is thrown.
    try {
        makeFloat32MultiArray({2, 3}, five);
        FAIL() << "no error";
    } catch (const KokoroAneError& e) {
        EXPECT_EQ(e.errorCase(), KokoroAneError::Case::inputProcessingFailed);
        EXPECT_EQ(e.description(),
                  "KokoroAne input processing failed: shape mismatch: expected 6 elements for shape [2, 3], got 5");
    }
    EXPECT_THROW(makeFloat16MultiArray({2, 3}, std::vector<float>(7)), KokoroAneError);
    EXPECT_THROW(makeInt32MultiArray({4}, std::vector<std::int32_t>(3)), KokoroAneError);
    EXPECT_THROW(makeFloat32MultiArray({}, std::vector<float>{}), KokoroAneError) << "no dimensions is one element";

    auto source = makeFloat32MultiArray({2, 3}, std::vector<float>(6, 2.0f));
    EXPECT_THROW(convertToFloat16MultiArray({2, 4}, *source), KokoroAneError);
    EXPECT_THROW(convertToFloat32MultiArray({7}, *source), KokoroAneError);
    auto small = makePaddedMultiArray({4}, MLMultiArrayDataType::float32);
    try {
        // Six elements fit the source but not the destination. The next two calls cover the other
        // limits: five from a source of four, and a negative count.
        copyElementsAsFloat(*source, *small, 6);
        FAIL() << "no error";
    } catch (const KokoroAneError& e) {
        EXPECT_NE(e.description().find("shape [4] (4 elements)"), std::string::npos) << e.description();
    }
    EXPECT_THROW(copyElementsAsFloat(*small, *source, 5), KokoroAneError);
    EXPECT_THROW(copyElementsAsFloat(*source, *small, -1), KokoroAneError);
    // A count below the source's size is allowed and copies the leading elements.
    copyElementsAsFloat(*source, *small, 4);
    EXPECT_EQ(floatValues(*small), (std::vector<float>(4, 2.0f)));
}

TEST(KokoroAneMultiArray, DensityIgnoresStridesOfSizeOneDimensions) {
    struct Case {
        Shape shape, strides;
        bool dense;
    };
    // A dimension of size one is only ever indexed at 0, so its stride never moves the address: 7
    // in place of 5, or even 99, stays dense. Strides {6, 5, 1} leave a gap of one element between
    // the rows, and {1, 3} is column-major.
    const Case cases[] = {
        {{2, 1, 5}, {5, 5, 1}, true},    {{2, 1, 5}, {5, 7, 1}, true},  {{2, 1, 5}, {6, 5, 1}, false},
        {{2, 3}, {3, 1}, true},          {{2, 3}, {4, 1}, false},       {{1, 5}, {99, 1}, true},
        {{}, {}, true},                  {{3, 2}, {1, 3}, false},       {{0, 4}, {0, 1}, true},
    };
    std::vector<float> memory(64, 0.0f);
    for (const Case& c : cases) {
        auto array = MLMultiArray::make(memory.data(), c.shape, MLMultiArrayDataType::float32, c.strides);
        EXPECT_EQ(isDenseRowMajor(*array), c.dense)
            << platform::ml::describeShape(c.shape) << " strides " << platform::ml::describeShape(c.strides);
    }
}

TEST(KokoroAneMultiArray, ConversionsTakeTheFastPathOrTheElementPathWithTheSameValues) {
    // 65504 is the largest finite half, 70000 overflows to infinity, and 1e-8 is under half of the
    // smallest subnormal (2^-24, about 6e-8) and becomes 0.
    const std::vector<float> values{1.0f, -2.5f, 0.1f, 65504.0f, 70000.0f, 1e-8f};
    std::vector<float> halfRounded;
    // The expected values come from the scalar functions, so both array paths are held to the
    // scalar rounding.
    for (float v : values) halfRounded.push_back(platform::ml::halfToFloat(platform::ml::floatToHalf(v)));
    ASSERT_EQ(halfRounded[4], std::numeric_limits<float>::infinity());

    auto dense = makeFloat32MultiArray({2, 3}, values);
    auto fromDense = convertToFloat16MultiArray({2, 3}, *dense);
    EXPECT_EQ(fromDense->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(floatValues(*fromDense), halfRounded);

    // The same values in rows padded to four: not dense, read element by element.
    std::vector<float> padded{1.0f, -2.5f, 0.1f, 99.0f, 65504.0f, 70000.0f, 1e-8f, 99.0f};
    // With a row stride of 4, element (1, 0) is at index 4 and (1, 2) at index 6; a 99 in the
    // results would mean the strides were ignored.
    auto strided = MLMultiArray::make(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    ASSERT_FALSE(isDenseRowMajor(*strided));
    EXPECT_EQ(floatValues(*strided), values);
    auto fromStrided = convertToFloat16MultiArray({2, 3}, *strided);
    EXPECT_EQ(floatValues(*fromStrided), halfRounded);
    EXPECT_EQ(floatValues(*convertToFloat32MultiArray({3, 2}, *strided)), values) << "any shape of the same count";

    // Half back to float exactly, half to half byte for byte, integers and doubles by value.
    EXPECT_EQ(floatValues(*convertToFloat32MultiArray({6}, *fromDense)), halfRounded);
    auto again = convertToFloat16MultiArray({6}, *fromDense);
    // Six halves of two bytes are 12 bytes.
    EXPECT_EQ(std::memcmp(again->dataPointer(), fromDense->dataPointer(), 12), 0);
    auto ints = makeInt32MultiArray({2}, std::vector<std::int32_t>{3, -7});
    EXPECT_EQ(floatValues(*convertToFloat16MultiArray({2}, *ints)), (std::vector<float>{3.0f, -7.0f}));
    EXPECT_EQ(floatValues(*convertToFloat32MultiArray({1, 2}, *ints)), (std::vector<float>{3.0f, -7.0f}));
    auto doubles = makePaddedMultiArray({2}, MLMultiArrayDataType::float64);
    doubles->setValue(0, 0.25);
    doubles->setValue(1, 1e300);
    // 1e300 is beyond the float range and reads as infinity, while 0.25 is exact.
    EXPECT_EQ(floatValues(*doubles), (std::vector<float>{0.25f, std::numeric_limits<float>::infinity()}));

    // A strided half source through the element path.
    std::vector<Float16> halfMemory{0x3C00, 0x7777, 0xC100, 0x7777};
    // A stride of 2 picks indexes 0 and 2 and must skip the filler between them.
    auto stridedHalves = MLMultiArray::make(halfMemory.data(), {2}, MLMultiArrayDataType::float16, {2});
    EXPECT_EQ(floatValues(*stridedHalves), (std::vector<float>{1.0f, -2.5f}));
    EXPECT_EQ(floatValues(*convertToFloat32MultiArray({2}, *stridedHalves)), (std::vector<float>{1.0f, -2.5f}));
}

TEST(KokoroAneMultiArray, EmptyArraysGiveNoValues) {
    auto empty = makeFloat32MultiArray({0}, std::vector<float>{});
    EXPECT_TRUE(floatValues(*empty).empty());
    EXPECT_TRUE(floatValues(*makePaddedMultiArray({3, 0}, MLMultiArrayDataType::float16)).empty());
    // The shapes {0} and {0, 2} differ but both hold no elements, so the count check lets this
    // through.
    EXPECT_EQ(convertToFloat16MultiArray({0, 2}, *empty)->count(), 0);
    EXPECT_EQ(convertToFloat32MultiArray({0}, *empty)->count(), 0);
}

// NumPy's astype(float16) on a million random bit patterns and the special values, bit for bit,
// through the dense conversion and through the builder (whose tail is converted by the scalar code).
TEST(KokoroAneMultiArray, HalfConversionMatchesNumPyBitForBit) {
    // The file holds a 32-bit count, then that many floats, then as many halves, all read in the
    // host's byte order.
    std::ifstream in(KOKORO_HALF_REFERENCE, std::ios::binary);
    ASSERT_TRUE(in) << KOKORO_HALF_REFERENCE;
    std::uint32_t count = 0;
    in.read(reinterpret_cast<char*>(&count), 4);
    // If the count cannot be read it stays 0 and the test stops here, rather than passing over an
    // empty comparison.
    ASSERT_GT(count, 1'000'000u);
    std::vector<float> floats(count);
    std::vector<Float16> expected(count);
    in.read(reinterpret_cast<char*>(floats.data()), static_cast<std::streamsize>(count) * 4);
    in.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(count) * 2);
    // A short read sets the stream's fail state, so a truncated file ends the test before its
    // unread tail is compared.
    ASSERT_TRUE(in);

    auto source = makeFloat32MultiArray({static_cast<std::int64_t>(count)}, floats);
    auto halves = convertToFloat16MultiArray({1, static_cast<std::int64_t>(count)}, *source);
    const Float16* got = halves->data<Float16>();
    std::size_t mismatches = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The counter rises only on a mismatch, and both checks share it: reports stop after ten,
        // but the final total still counts them all.
        if (got[i] != expected[i] && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "float 0x" << bitsOf(floats[i]) << ": 0x" << got[i] << ", NumPy 0x"
                          << expected[i];
        // The scalar conversion, which converts the tail of every vector run, agrees as well.
        if (platform::ml::floatToHalf(floats[i]) != expected[i] && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "scalar: float 0x" << bitsOf(floats[i]) << ": 0x"
                          << platform::ml::floatToHalf(floats[i]) << ", NumPy 0x" << expected[i];
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(KokoroAneMultiArray, EveryHalfSurvivesTheRoundTrip) {
    std::vector<Float16> all(65536);
    // The counter is wider than a half on purpose: a 16-bit one would wrap from 65535 to 0 and
    // never end the loop.
    for (std::uint32_t h = 0; h < 65536; ++h) all[h] = static_cast<Float16>(h);
    auto halves = MLMultiArray::make(all.data(), {256, 256}, MLMultiArrayDataType::float16, {256, 1});
    auto floats = convertToFloat32MultiArray({65536}, *halves);
    auto back = convertToFloat16MultiArray({256, 256}, *floats);
    const float* f = floats->data<float>();
    const Float16* b = back->data<Float16>();
    for (std::uint32_t h = 0; h < 65536; ++h) {
        // A half is NaN when its exponent bits are all set and its fraction is not zero. 0x7C00
        // has a zero fraction, so it is infinity and must return exactly, as must negative zero,
        // 0x8000.
        const bool nan = (h & 0x7C00) == 0x7C00 && (h & 0x03FF) != 0;
        if (nan) {
            // A NaN may change its payload or sign on the way; it only has to remain a NaN.
            EXPECT_TRUE(std::isnan(f[h])) << std::hex << h;
            EXPECT_EQ(b[h] & 0x7C00, 0x7C00) << std::hex << h;
            EXPECT_NE(b[h] & 0x03FF, 0) << std::hex << h << " stays NaN";
        } else {
            EXPECT_EQ(b[h], h) << std::hex << h;
        }
    }
}
