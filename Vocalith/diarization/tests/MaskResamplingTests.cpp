/*
 * Checks the resampling of a speaker mask to another frame count and the marking of audio frames
 * that hold no sound. A plan is built once from the two lengths and then applied to masks of the
 * source length, blending two neighbouring source frames for each target frame. The silence tests
 * compare flags with windows of 400 samples that start every 160.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vocalith/diarization/offline/MaskResampling.h"

using namespace vocalith;

namespace {

// Frame centres are aligned: target j reads position (j + 0.5) * 4 / 8 - 0.5, so j = 3 reads 1.25,
// between source frames 1 and 2.
TEST(MaskResamplePlan, FourFramesToEight) {
    const MaskResamplePlan plan(4, 8);
    const std::vector<float> mask = {1.0f, 0.0f, 0.5f, 0.25f};
    const auto out = plan.apply(mask);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_FLOAT_EQ(out[0], mask[0]);                          // position -0.25, clamped to 0
    EXPECT_FLOAT_EQ(out[1], 0.75f * mask[0] + 0.25f * mask[1]);  // position 0.25
    EXPECT_FLOAT_EQ(out[2], 0.25f * mask[0] + 0.75f * mask[1]);  // position 0.75
    EXPECT_FLOAT_EQ(out[7], mask[3]);                          // position 3.25, clamped to 3
    EXPECT_EQ(plan.maxSourceIndex, 3);
    EXPECT_EQ(plan.lowerIndices, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3}));
}

TEST(MaskResamplePlan, OneTargetFrameReadsTheMiddle) {
    // The single target centre falls at 0.5 * 4 - 0.5 = 1.5, hence (1 + 3) / 2 = 2; with five
    // frames it falls exactly on frame 2.
    EXPECT_FLOAT_EQ(MaskResamplePlan(4, 1).apply(std::vector<float>{0, 1, 3, 0})[0], 2.0f);  // mean of the middle two
    EXPECT_FLOAT_EQ(MaskResamplePlan(5, 1).apply(std::vector<float>{0, 0, 7, 0, 0})[0], 7.0f);
}

TEST(MaskResamplePlan, EqualLengthsMapEachFrameToItself) {
    const MaskResamplePlan plan(6, 6);
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(plan.lowerIndices[j], static_cast<int>(j));
        EXPECT_FLOAT_EQ(plan.lowerWeights[j], 1.0f);
        EXPECT_FLOAT_EQ(plan.upperWeights[j], 0.0f);
    }
    EXPECT_EQ(plan.apply(std::vector<float>{1, 2, 3, 4, 5, 6}), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(MaskResamplePlan, EdgesAndBadInput) {
    // An empty mask gives an empty result, while any other wrong length, such as 3 for 4 below,
    // throws.
    EXPECT_TRUE(MaskResamplePlan(4, 8).apply({}).empty());
    const MaskResamplePlan none(4, 0);
    EXPECT_EQ(none.maxSourceIndex, 0);
    EXPECT_TRUE(none.apply(std::vector<float>{1, 2, 3, 4}).empty());
    // With one source frame there is no neighbour to blend, so each target repeats it.
    EXPECT_EQ(MaskResamplePlan(1, 3).apply(std::vector<float>{0.5f}), (std::vector<float>{0.5f, 0.5f, 0.5f}));

    EXPECT_THROW(MaskResamplePlan(0, 4), std::invalid_argument);
    EXPECT_THROW(MaskResamplePlan(4, -1), std::invalid_argument);
    EXPECT_THROW(MaskResamplePlan(4, 8).apply(std::vector<float>{1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(MaskResamplePlan(2, 4).apply(std::vector<float>{1, std::numeric_limits<float>::quiet_NaN()}),
                 std::invalid_argument);
}

TEST(SilentFrameFlags, WindowsOf400SamplesEvery160) {
    std::vector<float> samples(800, 0.0f);
    // Frame 3 covers [480, 880) and is cut off at the 800 samples there are.
    EXPECT_EQ(silentFrameFlags(samples, 4), (std::vector<bool>{true, true, true, true}));
    samples[170] = 0.25f;  // inside [0, 400) and [160, 560) only
    EXPECT_EQ(silentFrameFlags(samples, 4), (std::vector<bool>{false, false, true, true}));
    // More frames than the audio allows: trailing frames are empty windows, hence silent.
    EXPECT_EQ(silentFrameFlags(samples, 7), (std::vector<bool>{false, false, true, true, true, true, true}));
    samples[799] = -1.0f;  // the last sample lies in frames 3 and 4
    EXPECT_EQ(silentFrameFlags(samples, 6), (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_TRUE(silentFrameFlags(samples, 0).empty());
    EXPECT_EQ(silentFrameFlags({}, 2), (std::vector<bool>{true, true}));
}

// One sample on either side of every boundary a window or a hop draws, against the windows
// counted out sample by sample.
TEST(SilentFrameFlags, ASingleSoundAtEachBoundaryReachesExactlyTheWindowsHoldingIt) {
    // Position 798 is the last one used because the shortest buffer ends at 799.
    for (std::size_t length : {799u, 800u, 1000u}) {
        for (std::size_t at : {0u, 79u, 80u, 159u, 160u, 239u, 240u, 319u, 320u, 399u, 400u, 559u, 560u, 798u}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", sound at " << at);
            std::vector<float> samples(length, 0.0f);
            // Neither value may count as silence: -1e-30 would vanish if squared as a float, and
            // NaN fails every ordered comparison.
            samples[at] = at % 2 ? -1e-30f : std::nanf("");
            constexpr std::size_t frames = 8;
            std::vector<bool> expected;
            // A sound at 400 lies outside window 0, [0, 400), but inside windows 1 and 2, so only
            // those two are not silent.
            for (std::size_t i = 0; i < frames; ++i) expected.push_back(!(i * 160 <= at && at < i * 160 + 400));
            EXPECT_EQ(silentFrameFlags(samples, static_cast<int>(frames)), expected);
        }
    }
}

}  // namespace
