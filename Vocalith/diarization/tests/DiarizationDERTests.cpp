#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Vocalith/diarization/DiarizationDER.h"

using namespace vocalith;
using Segs = std::vector<DERSpeakerSegment>;

TEST(DiarizationDER, SpecimenCases) {
    struct Case {
        const char* name;
        Segs ref, hyp;
        double collar;
        double der, miss, falseAlarm, confusion, total;
        std::map<std::string, std::string> mapping;
    } cases[] = {
        {"perfect", {{"A", 0, 10}}, {{"x", 0, 10}}, 0, 0, 0, 0, 0, 10.0, {{"x", "A"}}},
        {"split in two", {{"A", 0, 10}}, {{"x", 0, 5}, {"y", 5, 10}}, 0, 0.5, 0, 0, 5.0, 10.0, {{"x", "A"}}},
        {"nothing found", {{"A", 0, 10}}, {}, 0, 1.0, 10.0, 0, 0, 10.0, {}},
        {"nothing to find", {}, {{"x", 0, 4}}, 0, 0, 0, 4.0, 0, 0, {}},
        {"two talk, one heard", {{"A", 0, 2}, {"B", 0, 2}}, {{"x", 0, 2}}, 0, 0.5, 2.0, 0, 0, 4.0, {{"x", "A"}}},
        {"never overlapping is never mapped", {{"A", 0, 2}}, {{"x", 3, 4}}, 0, 1.5, 2.0, 1.0, 0, 2.0, {}},
        {"empty segments mark nothing", {{"A", 0, 2}, {"B", 5, 5}}, {{"x", 0, 2}, {"y", 3, 1}}, 0, 0, 0, 0, 0, 2.0,
         {{"x", "A"}}},
    };
    for (const auto& c : cases) {
        const auto r = DiarizationDER::compute(c.ref, c.hyp, 0.01, c.collar);
        EXPECT_NEAR(r.der, c.der, 1e-9) << c.name;
        EXPECT_NEAR(r.miss, c.miss, 1e-9) << c.name;
        EXPECT_NEAR(r.falseAlarm, c.falseAlarm, 1e-9) << c.name;
        EXPECT_NEAR(r.confusion, c.confusion, 1e-9) << c.name;
        EXPECT_NEAR(r.totalRefSpeech, c.total, 1e-9) << c.name;
        EXPECT_EQ(r.mapping, c.mapping) << c.name;
    }
    const auto none = DiarizationDER::compute({}, {}, 0.01, 0.5);
    EXPECT_EQ(none.der, 0);
    EXPECT_TRUE(none.mapping.empty());
}

// Frame 1000 of a 0-10 s segment has its centre at 10.005 s and is not active: 1000 of N = 1001.
TEST(DiarizationDER, FrameCentresDecideActivity) {
    const auto r = DiarizationDER::compute({{"A", 0, 10}}, {{"x", 0, 10.006}}, 0.01, 0);
    EXPECT_NEAR(r.totalRefSpeech, 10.0, 1e-9);
    EXPECT_NEAR(r.falseAlarm, 0.01, 1e-9) << "the hypothesis reaches frame 1000's centre";
}

TEST(DiarizationDER, CollarFramesAreNotScored) {
    // Reference 2-8 s, collar 0.5: frames 175-224 and 775-824 are not scored. A hypothesis that is
    // wrong exactly there costs nothing; one frame further out counts.
    const Segs ref{{"A", 2, 8}};
    const Segs wrongInCollar{{"x", 2.25, 7.75}, {"y", 1.75, 2.25}, {"y", 7.75, 8.25}};
    const auto r = DiarizationDER::compute(ref, wrongInCollar, 0.01, 0.5);
    EXPECT_NEAR(r.der, 0, 1e-12);
    EXPECT_NEAR(r.totalRefSpeech, 5.5, 1e-9) << "600 frames less the 50 inside the collars";
    const auto wider = DiarizationDER::compute(ref, {{"x", 2.26, 7.75}}, 0.01, 0.5);
    EXPECT_NEAR(wider.miss, 0.01, 1e-9) << "frame 225 is scored";
    const auto before = DiarizationDER::compute(ref, {{"x", 2.25, 7.75}, {"z", 1.745, 1.755}}, 0.01, 0.5);
    EXPECT_NEAR(before.falseAlarm, 0.01, 1e-9) << "frame 174 is scored";
}

TEST(DiarizationDER, TiesFollowTheAssignmentsLowestColumn) {
    // x and y overlap A equally; the assignment takes the first row's lowest column.
    const auto r = DiarizationDER::compute({{"A", 0, 10}, {"B", 20, 21}}, {{"x", 0, 5}, {"y", 5, 10}}, 0.01, 0);
    EXPECT_EQ(r.mapping, (std::map<std::string, std::string>{{"x", "A"}}));
}

// A frame step of 0 divided by zero, a negative collar asked for nothing sensible, and huge or
// non-finite times asked for an absurd grid or overflowed the frame index.
TEST(DiarizationDER, RefusesWhatCannotBeComputed) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Segs one{{"A", 0, 1}};
    struct Case {
        const char* name;
        Segs ref;
        double step, collar;
    } cases[] = {
        {"zero step", one, 0, 0},          {"negative step", one, -0.01, 0}, {"NaN step", one, nan, 0},
        {"infinite step", one, inf, 0},    {"negative collar", one, 0.01, -0.5}, {"NaN collar", one, 0.01, nan},
        {"infinite collar", one, 0.01, inf}, {"infinite end", {{"A", 0, inf}}, 0.01, 0},
        {"NaN start", {{"A", nan, 1}}, 0.01, 0}, {"end beyond 64-bit frames", {{"A", 0, 1e300}}, 0.01, 0},
        {"grid too large", {{"A", 0, 1e7}}, 0.01, 0}, {"tiny step", one, 1e-300, 0},
    };
    for (const auto& c : cases)
        EXPECT_THROW(DiarizationDER::compute(c.ref, {}, c.step, c.collar), std::invalid_argument) << c.name;
    // Far-off starts and wide collars are cut at the grid.
    const auto r = DiarizationDER::compute({{"A", -1e300, 1}}, {{"x", 0, 1}}, 0.01, 1e300);
    EXPECT_EQ(r.totalRefSpeech, 0) << "a collar wider than the recording leaves nothing scored";
    const auto early = DiarizationDER::compute({{"A", -5, 1}}, {{"x", 0, 1}}, 0.01, 0);
    EXPECT_NEAR(early.der, 0, 1e-12);
}

TEST(DiarizationDER, SegmentsHashLikeTheyCompare) {
    const DERSpeakerSegment a{"A", 0.0, 1.0}, b{"A", -0.0, 1.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DERSpeakerSegment>{}(a), std::hash<DERSpeakerSegment>{}(b));
    EXPECT_FALSE(a == (DERSpeakerSegment{"B", 0.0, 1.0}));
}
