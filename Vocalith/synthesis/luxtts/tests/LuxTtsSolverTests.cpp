/*
 * Checks the arithmetic behind one LuxTTS pass as plain functions, without models or audio: the
 * frame estimate, the time grid, the spread of frames over tokens and the Euler step. Expected
 * values are worked out by hand, and refused inputs go through errorOf so that the error's case
 * and its text can both be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsSolver.h"

namespace solver = vocalith::LuxTtsSolver;
using vocalith::LuxTtsError;

namespace {

// The error a call throws, or nothing.
template <class Call>
std::optional<LuxTtsError> errorOf(Call call) {
    // Only LuxTtsError is caught, so an exception of another type leaves errorOf and fails the
    // test by itself. A call that returns normally gives nullopt, which the callers' ASSERT_TRUE
    // reports.
    try {
        call();
    } catch (const LuxTtsError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST(LuxTtsSolverTest, FeaturesLengthKeepsThePromptRateOverTheSpeed) {
    // The estimate is promptFrames + ceil(promptFrames / promptTokens x textTokens / speed): the
    // second row is 100 + 5 x 30 / 2 = 175. An infinite speed adds no frames.
    const struct {
        std::int64_t promptFrames, promptTokens, textTokens;
        double speed;
        std::int64_t expected;
    } cases[] = {
        {100, 20, 30, 1.0, 250},
        {100, 20, 30, 2.0, 175},
        {100, 30, 10, 1.0, 134},   // ceil(33.33...)
        {375, 100, 102, 1.0, 758},  // 3.75 frames per token
        {24, 1, 1000, 24.0, 1024},  // exactly the limit
        {100, 20, 30, std::numeric_limits<double>::infinity(), 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(solver::featuresLength(c.promptFrames, c.promptTokens, c.textTokens, c.speed), c.expected)
            << c.promptFrames << " " << c.promptTokens << " " << c.textTokens << " @" << c.speed;
}

// Estimates beyond the decoder's 1,024 frames are refused in double, before any conversion: a
// tiny speed or huge counts would otherwise convert a value no integer holds.
TEST(LuxTtsSolverTest, FeaturesLengthBeyondTheFrameLimitIsTooLong) {
    // In the first row 24 x 1000 / 23.99 is about 1000.4, rounded up to 1001, which with the
    // prompt's 24 is one over the limit. In the last row the largest 64-bit integer rounds to 2^63
    // as a double and counts twice, as prompt and as generated frames: 2^64.
    const struct {
        std::int64_t promptFrames, promptTokens, textTokens;
        double speed;
        const char* shown;
    } cases[] = {
        {24, 1, 1000, 23.99, "1025"},
        {100, 20, 30, 1e-300, "1.5e+302"},
        {100, 20, 30, std::numeric_limits<double>::denorm_min(), "inf"},
        {1, 1, std::numeric_limits<std::int64_t>::max(), 1.0, "9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), 1, 1, 1.0, "18446744073709551616"},
    };
    for (const auto& c : cases) {
        auto e = errorOf([&] { solver::featuresLength(c.promptFrames, c.promptTokens, c.textTokens, c.speed); });
        ASSERT_TRUE(e) << c.shown;
        EXPECT_EQ(e->errorCase(), LuxTtsError::Case::inputTooLong);
        EXPECT_EQ(e->errorDescription(), std::string("LuxTTS input exceeds the fixed CoreML shape bucket: features length ") +
                                             c.shown + " > 1024 frames (shorter text or shorter prompt required)");
    }
}

TEST(LuxTtsSolverTest, TimeStepsShiftTheGridTowardsTheNoise) {
    const std::vector<double> plain = {0, 0.25, 0.5, 0.75, 1};
    EXPECT_EQ(solver::timeSteps(4, 1.0), plain);
    const auto shifted = solver::timeSteps(4, 0.5);
    // Each t becomes 0.5t / (1 - 0.5t): 0.25 gives 0.125 / 0.875 = 1/7, while 0 and 1 stay in
    // place.
    const std::vector<double> expected = {0, 1.0 / 7, 1.0 / 3, 0.6, 1};
    ASSERT_EQ(shifted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(shifted[i], expected[i]) << i;
}

TEST(LuxTtsSolverTest, TokensIndexGivesEveryTokenEqualFramesAndTheRestToThePadSlot) {
    // Seven frames over three tokens give two whole frames each; the one left over takes index 3,
    // one past the last token.
    EXPECT_EQ(solver::tokensIndex(3, 7), (std::vector<std::int64_t>{0, 0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(solver::tokensIndex(2, 2), (std::vector<std::int64_t>{0, 1}));
    auto e = errorOf([] { solver::tokensIndex(5, 4); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), LuxTtsError::Case::degenerateDuration);
    // The error takes frames before tokens, the reverse of tokensIndex.
    EXPECT_EQ(e->errorDescription(), LuxTtsError::degenerateDuration(4, 5).errorDescription());
}

TEST(LuxTtsSolverTest, AnchoredEulerStepMovesByTheTimeDifference) {
    const std::vector<double> x = {1.0, -2.0, 0.5}, v = {0.5, 4.0, -1.0};
    const auto half = solver::anchorEulerUpdate(x, v, 0.0, 0.5, false);
    const auto last = solver::anchorEulerUpdate(x, v, 0.6, 0.9, true);  // the last step ignores tNext
    const auto middle = solver::anchorEulerUpdate(x, v, 1.0 / 7, 1.0 / 3, false);
    ASSERT_EQ(half.size(), x.size());
    ASSERT_EQ(last.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_DOUBLE_EQ(half[i], x[i] + 0.5 * v[i]) << i;
        // The last step runs to time 1, so the factor is 1 - 0.6 = 0.4 and not 0.9 - 0.6.
        EXPECT_DOUBLE_EQ(last[i], x[i] + 0.4 * v[i]) << i;
        EXPECT_NEAR(middle[i], x[i] + (1.0 / 3 - 1.0 / 7) * v[i], 1e-15) << i;
    }
    EXPECT_TRUE(solver::anchorEulerUpdate({}, {}, 0.0, 0.5, false).empty());
}
