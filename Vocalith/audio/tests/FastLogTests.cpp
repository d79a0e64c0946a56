#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Vocalith/audio/FastLog.h"

using vocalith::naturalLogInPlace;

namespace {

// Bit patterns of positive floats, a few hundred thousand spread over every exponent, and the
// ends of the normal range where the reduction changes exponent.
std::vector<float> positiveFloats() {
    std::vector<float> values;
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 4093) values.push_back(std::bit_cast<float>(bits));
    for (float x : {std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 1.0f, 0.70710677f, 1.4142135f,
                    std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)})
        values.push_back(x);
    return values;
}

TEST(NaturalLogInPlace, WithinAnUlpOfTheLibraryForEveryExponent) {
    const auto in = positiveFloats();
    auto out = in;
    naturalLogInPlace(out.data(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float expected = std::log(in[i]);
        const auto ulps = std::abs(std::int64_t(std::bit_cast<std::int32_t>(out[i])) -
                                   std::int64_t(std::bit_cast<std::int32_t>(expected)));
        ASSERT_LE(ulps, 1) << "log(" << in[i] << ") = " << out[i] << ", expected " << expected;
    }
}

// One special value among normal ones sends the whole call down the slower path: the normal
// values keep their logarithms and each special one gets the library's.
TEST(NaturalLogInPlace, SpecialValuesAmongNormalOnesGiveTheLibrarysResult) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float special : {0.0f, -0.0f, -1.0f, 1e-40f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<float> values(37, 2.5f);
        values[17] = special;
        naturalLogInPlace(values.data(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float expected = std::log(i == 17 ? special : 2.5f);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(values[i])) << special;
            else if (std::isinf(expected))
                EXPECT_EQ(values[i], expected) << special;
            else
                EXPECT_NEAR(values[i], expected, std::abs(expected) * 2e-7f) << special << " at " << i;
        }
    }
}

}  // namespace
