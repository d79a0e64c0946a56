/*
 * Checks the helpers that build, inspect and convert multi-dimensional arrays of Float16, Float32
 * and Int32. Most checks read an array back through floatValues, which returns the elements in row
 * order whatever the strides; where exact rounding matters, the stored half bits are compared
 * instead. Some arrays are views laid over a local buffer with chosen strides, to reach layouts
 * that the builders do not make.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3MultiArray.h"

using namespace vocalith;
using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

namespace v3 = vocalith::kokorov3;

TEST(KokoroV3MultiArray, BuildersMakePlainDenseArraysWithTheValues) {
    auto halves = v3::makeFloat16MultiArray({1, 3}, std::vector<float>{1.0f, -2.5f, 0.5f});
    EXPECT_EQ(halves->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(halves->shape(), (Shape{1, 3}));
    // Comparing bits leaves the conversion back to float out of the check. For -2.5, which is
    // -1.25 times 2, the sign gives 0x8000, the exponent 0x4000 and the fraction 0x0100, together
    // 0xC100.
    EXPECT_EQ(std::vector<Float16>(halves->data<Float16>(), halves->data<Float16>() + 3),
              (std::vector<Float16>{0x3C00, 0xC100, 0x3800}));
    // Halves round to nearest even: 2049 lies between 2048 and 2050, 2051 between 2050 and 2052.
    auto ties = v3::makeFloat16MultiArray({2}, std::vector<float>{2049.0f, 2051.0f});
    // Halves in this range are 2 apart and 2050 has an odd last bit, so one tie goes down and the
    // other goes up. Rounding that always went one way would miss one of them.
    EXPECT_EQ(v3::floatValues(*ties), (std::vector<float>{2048.0f, 2052.0f}));

    // An empty shape is a scalar: the product of no axes is 1, so exactly one value is required.
    auto one = v3::makeFloat32MultiArray({}, std::vector<float>{7.0f});
    EXPECT_EQ(one->count(), 1);
    EXPECT_EQ(v3::floatValues(*one), std::vector<float>{7.0f});
    auto ints = v3::makeInt32MultiArray({2}, std::vector<std::int32_t>{3, -7});
    EXPECT_EQ(ints->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(v3::floatValues(*ints), (std::vector<float>{3.0f, -7.0f}));
}

TEST(KokoroV3MultiArray, CountsThatDifferFromTheShapeAreRefusedNamingBoth) {
    try {
        v3::makeFloat32MultiArray({2, 3}, std::vector<float>(5, 1.0f));
        FAIL() << "five values for six places";
    } catch (const KokoroAneError& e) {
        // The builders report a wrong count as KokoroAneError, not as the KokoroAneV3Error used
        // for models and resizing.
        EXPECT_EQ(e.errorCase(), KokoroAneError::Case::inputProcessingFailed);
        EXPECT_NE(e.description().find("expected 6"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("got 5"), std::string::npos) << e.description();
    }
    auto source = v3::makeFloat32MultiArray({4}, std::vector<float>{1, 2, 3, 4});
    // Conversions check the requested shape against the source's count too, here five places for
    // four values.
    EXPECT_THROW(v3::convertToFloat16({5}, *source), KokoroAneError);
    EXPECT_THROW(v3::makeInt32MultiArray({1}, std::vector<std::int32_t>{}), KokoroAneError);
}

TEST(KokoroV3MultiArray, DensityFollowsTheStridesOfAxesLongerThanOne) {
    std::vector<float> buffer(8, 0.0f);
    struct Case {
        Shape shape, strides;
        bool dense;
    };
    // A dense array's last stride is 1 and each earlier one is the product of the lengths after
    // it, so {2, 3} needs {3, 1}. A stride of 4 leaves a gap, and {1, 2} on a square is column
    // order. The 99 and 42 belong to axes of length one, which are never stepped along, so they do
    // not count.
    const Case cases[] = {
        {{2, 3}, {3, 1}, true},    {{2, 3}, {4, 1}, false}, {{1, 5}, {99, 1}, true},
        {{5, 1}, {1, 42}, true},   {{2, 2}, {1, 2}, false}, {{}, {}, true},
    };
    for (const Case& c : cases) {
        auto view = MLMultiArray::make(buffer.data(), c.shape, MLMultiArrayDataType::float32, c.strides, nullptr);
        EXPECT_EQ(v3::hasContiguousLayout(*view), c.dense) << view->description();
    }
}

TEST(KokoroV3MultiArray, ConversionsKeepValuesOnEveryPath) {
    // Padded rows: the element-by-element path must skip the gap.
    std::vector<float> padded{1.5f, -2.0f, 3.25f, 99.0f, 4.0f, 0.125f, -8.0f, 99.0f};
    auto strided = MLMultiArray::make(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1}, nullptr);
    // The 99s fill the gap at the end of each row, so a copy that ignored the strides would show
    // one as its fourth value.
    EXPECT_EQ(v3::floatValues(*strided), (std::vector<float>{1.5f, -2.0f, 3.25f, 4.0f, 0.125f, -8.0f}));
    auto halves = v3::convertToFloat16({2, 3}, *strided);
    EXPECT_EQ(halves->shape(), (Shape{2, 3}));
    EXPECT_EQ(v3::floatValues(*halves), (std::vector<float>{1.5f, -2.0f, 3.25f, 4.0f, 0.125f, -8.0f}));

    // Float16 to Float32 and back gives the same halves.
    auto source = v3::makeFloat16MultiArray({3}, std::vector<float>{0.1f, -65504.0f, 6.1e-5f});
    auto widened = v3::convertToFloat32({3}, *source);
    EXPECT_EQ(widened->dataType(), MLMultiArrayDataType::float32);
    auto back = v3::convertToFloat16({3}, *widened);
    EXPECT_EQ(std::vector<Float16>(back->data<Float16>(), back->data<Float16>() + 3),
              std::vector<Float16>(source->data<Float16>(), source->data<Float16>() + 3));

    auto ints = v3::makeInt32MultiArray({1, 2}, std::vector<std::int32_t>{3, -7});
    // Only the counts have to agree: the same two values may be given the shape {2} or {2, 1}, and
    // their order is kept.
    EXPECT_EQ(v3::floatValues(*v3::convertToFloat16({2}, *ints)), (std::vector<float>{3.0f, -7.0f}));
    EXPECT_EQ(v3::floatValues(*v3::convertToFloat32({2, 1}, *ints)), (std::vector<float>{3.0f, -7.0f}));
}
