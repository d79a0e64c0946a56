/*
 * Checks the widening of half-precision buffers bit pattern by bit pattern, and that the count
 * alone limits what is written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Vocalith/ml/Float16Buffers.h"

using namespace vocalith;

TEST(Float16Buffers, WidensExactlyAndLeavesTheTailAlone) {
    // Covers the special classes as well as plain numbers: the largest finite half, infinity, the
    // smallest subnormal, negative zero and NaN.
    const std::vector<platform::ml::Float16> source{0x3C00, 0xC000, 0x7BFF, 0x7C00, 0x0001, 0x8000, 0x7E00};
    // Two extra elements hold 42 as guards, so a write past the count would show.
    std::vector<float> destination(source.size() + 2, 42.0f);
    float16ToFloat32Buffer(destination.data(), source.data(), static_cast<std::int64_t>(source.size()));
    EXPECT_EQ(destination[0], 1.0f);
    EXPECT_EQ(destination[1], -2.0f);
    EXPECT_EQ(destination[2], 65504.0f);
    EXPECT_EQ(destination[3], std::numeric_limits<float>::infinity());
    EXPECT_EQ(destination[4], std::ldexp(1.0f, -24));
    EXPECT_EQ(destination[5], 0.0f);
    // Negative zero compares equal to zero, so its sign needs a check of its own.
    EXPECT_TRUE(std::signbit(destination[5]));
    EXPECT_TRUE(std::isnan(destination[6]));
    EXPECT_EQ(destination[7], 42.0f);
    EXPECT_EQ(destination[8], 42.0f);
}

TEST(Float16Buffers, ACountOfZeroOrLessConvertsNothing) {
    const platform::ml::Float16 source[1] = {0x3C00};
    // A negative count taken as unsigned would become a huge length; the minimum is included
    // because it cannot even be negated.
    for (const std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        float destination[1] = {7.0f};
        float16ToFloat32Buffer(destination, source, count);
        EXPECT_EQ(destination[0], 7.0f) << count;
    }
}
