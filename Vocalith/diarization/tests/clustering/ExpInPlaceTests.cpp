#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ExpInPlace.h"

using vocalith::expInPlace;
using vocalith::softmaxExpInPlace;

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

// A softmax row: exp(v - largest) within an ulp, 0 where the difference is below -40 (lanes of
// a group of four decide alone), and the returned total is the sum of what was written.
TEST(SoftmaxExpInPlace, ExponentialsOfTheDifferencesAndTheirSum) {
    std::mt19937_64 engine(4);
    std::uniform_real_distribution<double> spread(-60.0, 0.0);
    for (std::size_t length : {1u, 3u, 4u, 6u, 40u, 1001u}) {
        SCOPED_TRACE(length);
        const double largest = 12.5;
        std::vector<double> values(length + 1, 123.0);
        for (std::size_t i = 0; i < length; ++i) values[i] = largest + (i % 5 == 0 ? -40.0 - 1e-9 * (i % 2) : spread(engine));
        values[length / 2] = largest;
        const std::vector<double> original = values;
        const double sum = softmaxExpInPlace({values.data(), length}, largest);
        double expectedSum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double x = original[i] - largest;
            const double expected = x < -40.0 ? 0.0 : std::exp(x);
            ASSERT_LE(std::abs(values[i] - expected), expected * 2.3e-16) << "exp(" << x << ")";
            expectedSum += values[i];
        }
        EXPECT_NEAR(sum, expectedSum, expectedSum * 1e-15);
        EXPECT_GE(sum, 1.0) << "the largest value gives 1";
        EXPECT_EQ(values[length], 123.0) << "past the end untouched";
    }
}

TEST(SoftmaxExpInPlace, ARowThatIsNotFiniteGivesANonFiniteSum) {
    const double kNaN = std::nan("");
    struct Case {
        std::vector<double> row;
        double largest;
    } cases[] = {{{0.0, kNaN, -1.0}, 0.0}, {{kInf, 0.0, 1.0, 2.0, 3.0}, kInf}, {{1.0, 2.0}, kNaN}};
    for (auto& c : cases) EXPECT_FALSE(std::isfinite(softmaxExpInPlace(c.row, c.largest)));
}

}  // namespace
