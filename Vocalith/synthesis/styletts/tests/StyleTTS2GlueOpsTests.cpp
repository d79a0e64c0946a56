/*
 * Checks the arithmetic that sits between the StyleTTS2 models: seeded noise, the sigma schedule,
 * durations, alignment, style blending and array conversion. Expected values are small enough to
 * work out by hand, or come from a reference computed another way. Several tests feed arrays with
 * padded rows or other data types, since model outputs may arrive like that. The fast path
 * alignAndShift is held to the slower chain of alignment matrix, product and shift, so a change to
 * either side shows up as a difference in bits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2GlueOps.h"
#include "Vocalith/synthesis/styletts/StyleTTS2NoiseSource.h"

namespace vocalith {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using ::testing::ElementsAre;
using ::testing::FloatNear;

// The float32 bit patterns of tests/noise_reference.py, an independent SplitMix64 in Python.
TEST(StyleTTS2NoiseSource, MatchesThePythonReferenceBitForBit) {
    struct Case {
        std::uint64_t seed;
        std::vector<std::uint32_t> bits;
    };
    // The first two seeds share one expected sequence: the second must draw exactly what seed 0
    // draws.
    const Case cases[] = {
        {0, {0xbf09d375, 0x3f5f1f5f, 0xbe370cfe, 0xc021ec59, 0x3f053001, 0xbf5b5069, 0x3f5469bd, 0x3fb556d7}},
        {0xDEADBEEFCAFEBABE,
         {0xbf09d375, 0x3f5f1f5f, 0xbe370cfe, 0xc021ec59, 0x3f053001, 0xbf5b5069, 0x3f5469bd, 0x3fb556d7}},
        {1, {0xbce76c03, 0xbe6963bc, 0x3dd32159, 0xbf019697, 0x3edd41e1, 0xbf87dd59, 0xbf9dc9b1, 0x3f244626}},
        {0x0123456789ABCDEF,
         {0x3f8f30f9, 0xbf9a23ca, 0x403652c0, 0xbf4921a0, 0x3e07d480, 0xbf121e39, 0xbf663958, 0x3f7729e0}},
    };
    for (const Case& c : cases) {
        StyleTTS2NoiseSource source(c.seed);
        // Comparing bit patterns is stricter than comparing floats, because it also tells −0 from
        // +0.
        for (std::uint32_t expected : c.bits) EXPECT_EQ(std::bit_cast<std::uint32_t>(source.nextGaussian()), expected);
    }
    // The first four patterns of seed 0 again, this time as readable decimals.
    StyleTTS2NoiseSource zero(0);
    EXPECT_THAT(zero.nextGaussianArray(4),
                ElementsAre(FloatNear(-0.5384f, 1e-4f), FloatNear(0.8716f, 1e-4f), FloatNear(-0.1788f, 1e-4f),
                            FloatNear(-2.5301f, 1e-4f)));
}

TEST(StyleTTS2NoiseSource, ArrayDrawsLikeSingleDrawsAndAdvancesTwoStepsPerValue) {
    StyleTTS2NoiseSource a(42);
    // The copy is taken before any draw, so both sources start from the same state and can be
    // compared afterwards.
    StyleTTS2NoiseSource b = a;
    const std::vector<float> array = a.nextGaussianArray(3);
    std::vector<float> singles;
    for (int i = 0; i < 3; ++i) singles.push_back(b.nextGaussian());
    EXPECT_EQ(array, singles);
    // Three values at two steps each move the state by six times gamma from the seed, with
    // unsigned wrap-around.
    EXPECT_EQ(a.state, 42 + 6 * StyleTTS2NoiseSource::gamma);
    EXPECT_EQ(a, b);
    // A request for no values must not advance the state; the comparison that follows would fail
    // if it did.
    EXPECT_TRUE(a.nextGaussianArray(0).empty());
    EXPECT_EQ(a, b);
}

TEST(StyleTTS2DiffusionSchedule, KarrasSigmas) {
    // The expected values carry five significant digits.
    const std::vector<double> expected = {3.0, 0.55791, 0.070362, 0.0047578, 0.0001, 0};
    // The steps are evenly spaced in the ninth root and then raised back to the ninth power. The
    // roots of 3 and 0.0001 are about 1.1298 and 0.3594; their midpoint 0.7446 to the ninth power
    // is about 0.0704, the third entry.
    const auto sigmas = StyleTTS2DiffusionSchedule::karrasSigmas(5, 0.0001, 3.0, 9.0);
    ASSERT_EQ(sigmas.size(), expected.size());
    // The tolerance is relative to each value, so it is zero for the last entry, which must be
    // exactly 0.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sigmas[i], expected[i], expected[i] * 1e-5) << i;
    // Two steps leave just the end points, and the closing zero is added on top, hence three
    // entries.
    const auto two = StyleTTS2DiffusionSchedule::karrasSigmas(2, 0.0001, 3.0, 9.0);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_NEAR(two[0], 3.0, 1e-12);
    EXPECT_NEAR(two[1], 0.0001, 1e-15);
    EXPECT_EQ(two[2], 0.0);
}

// A duration is the sum of the sigmoids along the last axis, rounded and then raised to at least 1
// so that no token disappears. Without tokens the result is an empty list.
TEST(StyleTTS2GlueOps, RoundDurations) {
    struct Case {
        std::vector<std::int64_t> shape;
        float fill;
        std::vector<std::int64_t> durations;
    };
    const Case cases[] = {
        {{1, 3, 50}, 0.0f, {25, 25, 25}},   // each sigmoid 0.5
        {{1, 2, 50}, -100.0f, {1, 1}},      // never below one frame
        {{1, 2, 0}, 0.0f, {1, 1}},          // no classes at all
        {{1, 0, 50}, 0.0f, {}},
        {{1, 1, 5}, 1.0f, {4}},             // 5 × 0.731 = 3.655
    };
    for (const Case& c : cases) {
        auto logits = MLMultiArray::make(c.shape, MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < logits->count(); ++i) logits->setValue(i, c.fill);
        EXPECT_EQ(StyleTTS2GlueOps::roundDurations(*logits), c.durations);
    }
    // Halves round away from zero: one class at +∞-ish logits with one at 0 gives 1.5 → 2.
    auto half = MLMultiArray::make({1, 1, 2}, MLMultiArrayDataType::float32);
    // The other class is not set, so the case relies on a new array being zeroed: 1 + 0.5 = 1.5.
    half->setValue({0, 0, 0}, 100.0);
    EXPECT_EQ(StyleTTS2GlueOps::roundDurations(*half), std::vector<std::int64_t>{2});
}

TEST(StyleTTS2GlueOps, RoundDurationsReadsAnyLayoutAndOnlyTheFirstBatchRow) {
    // Float16 logits through padded strides, with a second batch row that must not count.
    std::vector<platform::ml::Float16> storage(2 * 2 * 4, platform::ml::floatToHalf(-50.0f));
    // With strides {8, 4, 1} these are offsets 4 to 6, the second token of the first batch. Its
    // three sigmoids are close to 1 and sum to 3, while the first token's sum is close to 0 and is
    // raised to 1. The fourth slot of each row is padding.
    for (int c = 0; c < 3; ++c) storage[0 * 8 + 1 * 4 + c] = platform::ml::floatToHalf(50.0f);
    auto logits = MLMultiArray::make(storage.data(), {2, 2, 3}, MLMultiArrayDataType::float16, {8, 4, 1});
    EXPECT_EQ(StyleTTS2GlueOps::roundDurations(*logits), (std::vector<std::int64_t>{1, 3}));
}

TEST(StyleTTS2GlueOps, RoundDurationsRefusesOtherThanThreeDimensions) {
    auto flat = MLMultiArray::make({1, 3}, MLMultiArrayDataType::float32);
    // Caught by hand because the case and the text are both checked, which EXPECT_THROW alone
    // would not do.
    try {
        StyleTTS2GlueOps::roundDurations(*flat);
        FAIL() << "a two-dimensional array was accepted";
    } catch (const StyleTTS2Error& e) {
        EXPECT_EQ(e.errorCase(), StyleTTS2Error::Case::invalidTensorShape);
        EXPECT_EQ(e.errorDescription(),
                  "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [1, 3]");
    }
}

TEST(StyleTTS2GlueOps, AlignmentAndAlignedProduct) {
    // The matrix has one row per token and one column per frame: token 0 covers frames 0 and 1,
    // token 1 covers none and so has an all-zero row, and token 2 covers frame 2.
    const auto alignment = StyleTTS2GlueOps::buildAlignmentMatrix({2, 0, 1});
    EXPECT_EQ(alignment.totalFrames, 3);
    EXPECT_EQ(alignment.matrix, (std::vector<float>{1, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(StyleTTS2GlueOps::buildAlignmentMatrix({}), (StyleTTS2GlueOps::Alignment{{}, 0}));

    // Each frame copies the feature column of its token: two channels, three tokens.
    const std::vector<float> features = {10, 20, 30, -1, -2, -3};
    // Token 1 has duration 0, so its column (20, −2) is absent from the product.
    EXPECT_EQ(StyleTTS2GlueOps::matmulAligned(features, 2, 3, alignment.matrix, 3),
              (std::vector<float>{10, 10, 30, -1, -1, -3}));
    const auto spread = StyleTTS2GlueOps::buildAlignmentMatrix({1, 3, 2});
    EXPECT_EQ(StyleTTS2GlueOps::matmulAligned(features, 2, 3, spread.matrix, spread.totalFrames),
              (std::vector<float>{10, 20, 20, 20, 30, 30, -1, -2, -2, -2, -3, -3}));
    // The refusals are a negative duration, six features that cannot be 2 × 4, and a nine-value
    // matrix that cannot be 3 × 2.
    EXPECT_THROW(StyleTTS2GlueOps::buildAlignmentMatrix({1, -1}), std::invalid_argument);
    EXPECT_THROW(StyleTTS2GlueOps::matmulAligned(features, 2, 4, alignment.matrix, 3), std::invalid_argument);
    EXPECT_THROW(StyleTTS2GlueOps::matmulAligned(features, 2, 3, alignment.matrix, 2), std::invalid_argument);
}

// The pipeline's shortcut gives the shifted product bit for bit: negative zeros, sub-normal and
// large values, zero durations, both layouts, and non-finite features spreading as in the product.
TEST(StyleTTS2GlueOps, AlignAndShiftEqualsTheShiftedProductBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<std::int64_t> durations;
        std::vector<float> features;  // 2 channels × N tokens, channel-major
    };
    // In the first case −0.0 is added to 10 × 0 = +0 and comes out as +0, where a plain copy would
    // keep the sign. In the fourth, NaN × 0 is NaN, so one bad token spoils every frame of its
    // channel; −inf × 0 does the same in the last. The shortcut has to reproduce both effects.
    const Case cases[] = {
        {{1, 3, 2}, {10, -0.0f, 30, -1, 1e-45f, -3e38f}},
        {{2, 0, 1}, {-0.0f, 20, 0.0f, -1, -2, -3}},
        {{1}, {-0.0f, 7}},
        {{3, 1}, {nan, 1, 2, 3}},
        {{1, 2, 1}, {1, 2, 3, -inf, 5, 6}},
    };
    // Float equality would not do here: NaN differs from itself, and −0 equals +0.
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> out;
        for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
        return out;
    };
    for (const Case& c : cases) {
        const auto n = static_cast<std::int64_t>(c.durations.size());
        const auto alignment = StyleTTS2GlueOps::buildAlignmentMatrix(c.durations);
        // The reference result takes the long way: the full product first, then the shift by one
        // frame.
        const auto expected = StyleTTS2GlueOps::hifiganShift(
            StyleTTS2GlueOps::matmulAligned(c.features, 2, n, alignment.matrix, alignment.totalFrames), 2,
            alignment.totalFrames);
        EXPECT_EQ(bits(StyleTTS2GlueOps::alignAndShift(c.features, 2, n, false, c.durations)), bits(expected));
        // The same features with tokens as rows must give identical bits through the other layout
        // flag.
        const auto tokenMajor = StyleTTS2GlueOps::transposeLast2D(c.features, 2, n);
        EXPECT_EQ(bits(StyleTTS2GlueOps::alignAndShift(tokenMajor, 2, n, true, c.durations)), bits(expected));
    }
    // The channels {1, 2} and {3, 4} expand to {1, 2, 2} and {3, 4, 4}; the shift then repeats
    // each first value and drops the last, giving {1, 1, 2} and {3, 3, 4}.
    EXPECT_EQ(StyleTTS2GlueOps::alignAndShift({1, 2, 3, 4}, 2, 2, false, {1, 2}),
              (std::vector<float>{1, 1, 2, 3, 3, 4}));
    // Refused in turn are a feature count that is not 2 × 2, durations that add up to no frames,
    // and a negative duration.
    EXPECT_THROW(StyleTTS2GlueOps::alignAndShift({1, 2, 3}, 2, 2, false, {1, 1}), std::invalid_argument);
    EXPECT_THROW(StyleTTS2GlueOps::alignAndShift({1, 2}, 2, 1, false, {0}), std::invalid_argument);
    EXPECT_THROW(StyleTTS2GlueOps::alignAndShift({1, 2}, 1, 2, false, {1, -1}), std::invalid_argument);
}

TEST(StyleTTS2GlueOps, TransposeShiftAndBlend) {
    EXPECT_EQ(StyleTTS2GlueOps::transposeLast2D({1, 2, 3, 4, 5, 6}, 2, 3), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    // The shift works within each channel: 3 and 6 fall off the ends, and nothing crosses from the
    // first channel into the second.
    EXPECT_EQ(StyleTTS2GlueOps::hifiganShift({1, 2, 3, 4, 5, 6}, 2, 3), (std::vector<float>{1, 1, 2, 4, 4, 5}));
    EXPECT_TRUE(StyleTTS2GlueOps::hifiganShift({}, 0, 0).empty());
    // Two channels without a frame have no first value to repeat, so this is an error, whereas no
    // channels at all simply give nothing.
    EXPECT_THROW(StyleTTS2GlueOps::hifiganShift({}, 2, 0), std::invalid_argument);
    EXPECT_THROW(StyleTTS2GlueOps::transposeLast2D({1, 2, 3}, 2, 2), std::invalid_argument);

    // The two ramps share no value, so a swapped half or a swapped source cannot go unnoticed.
    std::vector<float> pred(256), ref(256);
    for (int i = 0; i < 256; ++i) {
        pred[i] = static_cast<float>(i);
        ref[i] = static_cast<float>(-i - 1000);
    }
    const std::vector<float> predFirst(pred.begin(), pred.begin() + 128), predSecond(pred.begin() + 128, pred.end());
    const std::vector<float> refFirst(ref.begin(), ref.begin() + 128), refSecond(ref.begin() + 128, ref.end());
    // A weight of 1 takes the predicted style alone, and a weight of 0 the reference alone.
    EXPECT_EQ(StyleTTS2GlueOps::blendStyle(pred, ref, 1, 1), (StyleTTS2GlueOps::BlendedStyle{predFirst, predSecond}));
    EXPECT_EQ(StyleTTS2GlueOps::blendStyle(pred, ref, 0, 0), (StyleTTS2GlueOps::BlendedStyle{refFirst, refSecond}));
    // alpha weighs the first halves, beta the second.
    const auto mixed = StyleTTS2GlueOps::blendStyle(pred, ref, 0.3f, 0.7f);
    // Element 10 is 0.3 × 10 − 0.7 × 1010 = −704. In the second half the same position is element
    // 138: 0.7 × 138 − 0.3 × 1138 = −244.8.
    EXPECT_FLOAT_EQ(mixed.ref128[10], 0.3f * 10 + 0.7f * -1010);
    EXPECT_FLOAT_EQ(mixed.s128[10], 0.7f * 138 + 0.3f * -1138);
    EXPECT_THROW(StyleTTS2GlueOps::blendStyle(std::vector<float>(255), ref, 0.3f, 0.7f), std::invalid_argument);
}

TEST(StyleTTS2MultiArray, MakeAndExtract) {
    auto made = StyleTTS2MultiArray::makeFloat32({1, 2, 3, 4, 5, 6}, {1, 2, 3});
    EXPECT_EQ(made->dataType(), MLMultiArrayDataType::float32);
    // Index {0, 1, 0} lies one row of three into the data, which is the fourth value.
    EXPECT_EQ(made->value({0, 1, 0}), 4.0);
    EXPECT_EQ(StyleTTS2MultiArray::extractFloats(*made), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(StyleTTS2MultiArray::shape(*made), (std::vector<std::int64_t>{1, 2, 3}));

    auto ids = StyleTTS2MultiArray::makeInt32({0, 81, 83}, {1, 3});
    EXPECT_EQ(ids->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(StyleTTS2MultiArray::extractFloats(*ids), (std::vector<float>{0, 81, 83}));
    EXPECT_THROW(StyleTTS2MultiArray::makeFloat32({1, 2}, {1, 3}), std::invalid_argument);
    {
        // The forced allocation failure lasts as long as this object, so the block keeps it away
        // from the conversions below.
        platform::ml::ScopedArrayAllocationFailure failing;
        EXPECT_THROW(StyleTTS2MultiArray::makeFloat32({1, 2, 3}, {1, 3}), platform::Error);
    }

    std::vector<double> doubles = {0.1, 1e40, -2.5};
    // 1e40 exceeds the largest float, about 3.4e38, and is expected to come out as infinity.
    auto wide = MLMultiArray::make(doubles.data(), {3}, MLMultiArrayDataType::float64, {1});
    EXPECT_THAT(StyleTTS2MultiArray::extractFloats(*wide),
                ElementsAre(0.1f, std::numeric_limits<float>::infinity(), -2.5f));
    std::vector<platform::ml::Float16> halves = {platform::ml::floatToHalf(0.5f), platform::ml::floatToHalf(-3.0f)};
    auto narrow = MLMultiArray::make(halves.data(), {2}, MLMultiArrayDataType::float16, {1});
    EXPECT_EQ(StyleTTS2MultiArray::extractFloats(*narrow), (std::vector<float>{0.5f, -3.0f}));
}

// A backend that pads its rows leaves gaps in storage; a block copy would return them as data.
TEST(StyleTTS2MultiArray, ExtractFloatsReadsPaddedArraysThroughTheirStrides) {
    // Each row holds three values and one filler, −9. Copying the first six stored values would
    // give 1, 2, 3, −9, 4, 5.
    std::vector<float> f32 = {1, 2, 3, -9, 4, 5, 6, -9};
    std::vector<std::int32_t> i32 = {1, 2, 3, -9, 4, 5, 6, -9};
    std::vector<double> f64 = {1, 2, 3, -9, 4, 5, 6, -9};
    std::vector<platform::ml::Float16> f16;
    for (float v : f32) f16.push_back(platform::ml::floatToHalf(v));
    // The arrays point into the four vectors, which must outlive them and not grow any more; that
    // is why f16 is filled beforehand.
    const std::vector<std::shared_ptr<MLMultiArray>> padded = {
        MLMultiArray::make(f32.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1}),
        MLMultiArray::make(i32.data(), {2, 3}, MLMultiArrayDataType::int32, {4, 1}),
        MLMultiArray::make(f64.data(), {2, 3}, MLMultiArrayDataType::float64, {4, 1}),
        MLMultiArray::make(f16.data(), {2, 3}, MLMultiArrayDataType::float16, {4, 1}),
    };
    for (const auto& array : padded) {
        EXPECT_EQ(StyleTTS2MultiArray::extractFloats(*array), (std::vector<float>{1, 2, 3, 4, 5, 6}))
            << array->description();
    }
}

}  // namespace
}  // namespace vocalith
