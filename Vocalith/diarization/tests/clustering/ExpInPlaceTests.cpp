#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ExpInPlace.h"

using vocalith::expInPlace;
using vocalith::softmaxRows;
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

// Rows of values + one set of offsets: exp(v + o - largest) within an ulp over their sum, 0
// where the difference is below -40 (lanes of a group of four decide alone), each row's largest
// and sum returned, the rows added into the totals.
TEST(SoftmaxRows, ExponentialsOfTheDifferencesOverTheirSum) {
    std::mt19937_64 engine(4);
    std::uniform_real_distribution<double> spread(-60.0, 0.0), offset(-5.0, 5.0);
    for (std::size_t length : {1u, 3u, 4u, 6u, 40u, 1001u}) {
        SCOPED_TRACE(length);
        constexpr std::size_t kRows = 3;
        const double largest[kRows] = {12.5, -3.0, 700.0};
        std::vector<double> values(kRows * length), offsets(length), out(kRows * length + 1, 123.0), totals(length, 0.25);
        for (auto& o : offsets) o = offset(engine);
        for (std::size_t r = 0; r < kRows; ++r) {
            for (std::size_t i = 0; i < length; ++i)
                values[r * length + i] = largest[r] + (i % 5 == 0 ? -40.0 - 1e-9 * (i % 2) : spread(engine)) - offsets[i];
            values[r * length + (length + r) / 2 % length] = largest[r] - offsets[(length + r) / 2 % length];
        }
        std::vector<SoftmaxSums> sums(kRows);
        softmaxRows(values, offsets, {out.data(), kRows * length}, totals, sums);
        std::vector<double> columnSums(length, 0.25);
        for (std::size_t r = 0; r < kRows; ++r) {
            SCOPED_TRACE(r);
            std::vector<double> expected(length);
            double expectedSum = 0;
            for (std::size_t i = 0; i < length; ++i) {
                const double x = values[r * length + i] + offsets[i] - largest[r];
                expected[i] = x < -40.0 ? 0.0 : std::exp(x);
                expectedSum += expected[i];
            }
            EXPECT_NEAR(sums[r].largest, largest[r], 1e-12);
            EXPECT_NEAR(sums[r].sum, expectedSum, expectedSum * 1e-15);
            EXPECT_GE(sums[r].sum, 1.0) << "the largest value gives 1";
            // Within an ulp of exp before the division (a few roundings more), exactly 0 where
            // the difference is below -40.
            for (std::size_t i = 0; i < length; ++i) {
                const double got = out[r * length + i];
                ASSERT_LE(std::abs(got * sums[r].sum - expected[i]), expected[i] * 6e-16) << i;
                columnSums[i] += got;
            }
        }
        EXPECT_EQ(totals, columnSums) << "the rows are added in order";
        EXPECT_EQ(out[kRows * length], 123.0) << "past the end untouched";
    }
}

// A row whose sum is not finite becomes uniform (and is counted as such in the totals), and its
// sum says so; the rows beside it are untouched by it. Too few values for the rows are refused.
TEST(SoftmaxRows, ARowThatIsNotFiniteBecomesUniform) {
    const double kNaN = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> badRow, offsets;
    } cases[] = {
        {"a NaN value", {0.0, kNaN, -1.0}, {0.0, 0.0, 0.0}},
        {"an infinite value", {kInf, 0.0, 1.0, 2.0, 3.0}, {0.0, 0.0, 0.0, 0.0, 0.0}},
        {"a NaN offset", {1.0, 2.0, 3.0, 4.0, 5.0}, {0.0, 0.0, kNaN, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = c.badRow.size();
        std::vector<double> values(n, -1.0);  // a good row first: 1/n each unless the offsets spoil it
        values.insert(values.end(), c.badRow.begin(), c.badRow.end());
        std::vector<double> out(2 * n), totals(n, 1.0);
        std::vector<SoftmaxSums> sums(2);
        softmaxRows(values, c.offsets, out, totals, sums);
        EXPECT_FALSE(std::isfinite(sums[1].sum));
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[n + i], 1.0 / static_cast<double>(n));
            EXPECT_EQ(totals[i], 1.0 + out[i] + out[n + i]);
        }
    }
    std::vector<SoftmaxSums> sums(2);
    softmaxRows({}, {}, {}, {}, sums);
    EXPECT_EQ(sums[1].sum, 0.0);
    EXPECT_EQ(sums[1].largest, -kInf);
    std::vector<double> three(3), offsets(2);
    EXPECT_THROW(softmaxRows(three, offsets, three, {}, sums), std::length_error);
}

}  // namespace
