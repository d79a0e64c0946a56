#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ExpInPlace.h"

using vocalith::expInPlace;
using vocalith::softmaxInto;
using vocalith::SoftmaxSums;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Within one unit in the last place of std::exp over the whole normal range, at every length
// (the vector path works four at a time and must neither skip nor overrun a short tail).
TEST(ExpInPlace, MatchesTheLibraryExpAtEveryLength) {
    std::mt19937_64 engine(3);
    std::uniform_real_distribution<double> wide(-708.0, 709.0), near(-1.0, 1.0);
    for (std::size_t length : {0u, 1u, 3u, 4u, 5u, 7u, 40u, 4099u}) {
        SCOPED_TRACE(length);
        std::vector<double> values(length + 2, 123.0);
        for (std::size_t i = 0; i < length; ++i) values[i] = i % 2 ? wide(engine) : near(engine);
        const std::vector<double> original = values;
        expInPlace({values.data(), length});
        for (std::size_t i = 0; i < length; ++i) {
            const double expected = std::exp(original[i]);
            ASSERT_LE(std::abs(values[i] - expected), std::abs(expected) * 2.3e-16) << "exp(" << original[i] << ")";
        }
        EXPECT_EQ(values[length], 123.0) << "past the end untouched";
        EXPECT_EQ(values[length + 1], 123.0);
    }
}

TEST(ExpInPlace, EdgesOfTheRange) {
    struct Case {
        double x, expected;
    } cases[] = {
        {0.0, 1.0},         {-0.0, 1.0},       {-kInf, 0.0},        {kInf, kInf},
        {710.0, kInf},      {709.5, std::exp(709.5)},  // overflow and the top of the range
        {-708.0, std::exp(-708.0)},                    // the last argument computed in full
        {-708.5, 0.0},      {-745.2, 0.0},     {-1e6, 0.0},         // subnormal or zero: 0
    };
    std::vector<double> values;
    for (const auto& c : cases) values.push_back(c.x);
    values.push_back(std::nan(""));
    expInPlace(values);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double expected = cases[i].expected;
        if (std::isinf(expected)) EXPECT_EQ(values[i], expected) << "exp(" << cases[i].x << ")";
        else EXPECT_NEAR(values[i], expected, expected * 2.3e-16) << "exp(" << cases[i].x << ")";
    }
    EXPECT_TRUE(std::isnan(values.back())) << "NaN stays NaN, so that a broken row is noticed";
}

// A softmax row of values + offsets: exp(v + o - largest) within an ulp over their sum, 0 where
// the difference is below -40 (lanes of a group of four decide alone), the largest and the sum
// returned, the results added into the totals.
TEST(SoftmaxInto, ExponentialsOfTheDifferencesOverTheirSum) {
    std::mt19937_64 engine(4);
    std::uniform_real_distribution<double> spread(-60.0, 0.0), offset(-5.0, 5.0);
    for (std::size_t length : {1u, 3u, 4u, 6u, 40u, 1001u}) {
        SCOPED_TRACE(length);
        const double largest = 12.5;
        std::vector<double> values(length), offsets(length), out(length + 1, 123.0), totals(length, 0.25);
        for (std::size_t i = 0; i < length; ++i) {
            offsets[i] = offset(engine);
            values[i] = largest + (i % 5 == 0 ? -40.0 - 1e-9 * (i % 2) : spread(engine)) - offsets[i];
        }
        values[length / 2] = largest - offsets[length / 2];
        const SoftmaxSums sums = softmaxInto(values, offsets, {out.data(), length}, totals);
        std::vector<double> expected(length);
        double expectedSum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double x = values[i] + offsets[i] - largest;
            expected[i] = x < -40.0 ? 0.0 : std::exp(x);
            expectedSum += expected[i];
        }
        EXPECT_NEAR(sums.largest, largest, 1e-14);
        EXPECT_NEAR(sums.sum, expectedSum, expectedSum * 1e-15);
        EXPECT_GE(sums.sum, 1.0) << "the largest value gives 1";
        for (std::size_t i = 0; i < length; ++i) {
            const double want = expected[i] / expectedSum;
            ASSERT_LE(std::abs(out[i] - want), want * 1e-15) << i;  // exactly 0 where want is
            ASSERT_EQ(totals[i], 0.25 + out[i]) << i;
        }
        EXPECT_EQ(out[length], 123.0) << "past the end untouched";
    }
}

// A row whose sum is not finite becomes uniform (and is counted as such in the totals); the
// sum says so. An empty row touches nothing.
TEST(SoftmaxInto, ARowThatIsNotFiniteBecomesUniform) {
    const double kNaN = std::nan("");
    struct Case {
        std::vector<double> values, offsets;
    } cases[] = {
        {{0.0, kNaN, -1.0}, {0.0, 0.0, 0.0}},
        {{kInf, 0.0, 1.0, 2.0, 3.0}, {0.0, 0.0, 0.0, 0.0, 0.0}},
        {{1.0, 2.0, 3.0, 4.0, 5.0}, {0.0, 0.0, kNaN, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        std::vector<double> out(c.values.size()), totals(c.values.size(), 1.0);
        const SoftmaxSums sums = softmaxInto(c.values, c.offsets, out, totals);
        EXPECT_FALSE(std::isfinite(sums.sum));
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 1.0 / static_cast<double>(out.size()));
            EXPECT_EQ(totals[i], 1.0 + out[i]);
        }
    }
    const SoftmaxSums none = softmaxInto({}, {}, {});
    EXPECT_EQ(none.sum, 0.0);
    EXPECT_EQ(none.largest, -kInf);
}

}  // namespace
