/*
 * Checks the value types and the speaker record on their own, without a timeline. Times become
 * frame counts by rounding, and those counts bound the segments that a speaker record holds in two
 * lists, finalized and tentative. Segment equality looks past id, finality, frame duration and
 * activity, so those fields are asserted separately where they matter. The speaker tests then move
 * turns between the two lists, or out of them, and restore them from snapshots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "Vocalith/diarization/timeline/DiarizerSpeaker.h"
#include "Vocalith/diarization/timeline/DiarizerTimelineTypes.h"

namespace vocalith {
namespace {

// With 0.08 s frames, 0.1 s is 1.25 frames and becomes 1, 0.12 s is 1.5 and becomes 2, and 0.04 s
// is 0.5 and becomes 1. The getters multiply the stored frames back, so 0.12 s reads as 0.16 s.
TEST(DiarizerTimelineConfigTest, SecondsRoundToFramesHalvesAwayFromZero) {
    struct Case {
        float seconds;
        int frames;
        float back;
    };
    for (const Case c : {Case{0.1f, 1, 0.08f}, Case{0.12f, 2, 0.16f}, Case{0.04f, 1, 0.08f}}) {
        // The two leading empty options fall back to one speaker and 0.08 s frames.
        auto config = DiarizerTimelineConfig::fromSeconds(std::nullopt, std::nullopt, 0.5f, 0.5f, c.seconds, c.seconds,
                                                          c.seconds, c.seconds, DiarizerActivityType::sigmoids,
                                                          std::nullopt, true);
        EXPECT_EQ(config.onsetPadFrames, c.frames) << c.seconds;
        EXPECT_EQ(config.offsetPadFrames, c.frames);
        EXPECT_EQ(config.minFramesOn, c.frames);
        EXPECT_EQ(config.minFramesOff, c.frames);
        EXPECT_FLOAT_EQ(config.onsetPadSeconds(), c.back);
        EXPECT_FLOAT_EQ(config.minDurationOff(), c.back);
        EXPECT_EQ(config.numSpeakers, 1);
        EXPECT_FLOAT_EQ(config.frameDurationSeconds, 0.08f);
    }
    auto config = DiarizerTimelineConfig::defaultConfig(2, 0.1f);
    // Setters round with the config's own frame duration, here 0.1 s, and don't clamp negative
    // results to zero.
    config.setMinDurationOn(-0.25f);
    EXPECT_EQ(config.minFramesOn, -3);  // -2.5 away from zero
}

// Converting a NaN, infinite or out-of-range float to int is undefined in C++, so these cases have
// to be caught before the cast.
TEST(DiarizerTimelineConfigTest, UnusableDurationsGiveZeroFrames) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float frame : {0.0f, -0.08f, inf, nan}) EXPECT_EQ(framesFromSeconds(0.5f, frame), 0) << frame;
    for (const float seconds : {inf, -inf, nan}) EXPECT_EQ(framesFromSeconds(seconds, 0.08f), 0) << seconds;
    // The quotient 1e35 is still a finite float but far beyond int, so it saturates at the limit
    // instead of becoming 0.
    EXPECT_EQ(framesFromSeconds(1e30f, 1e-5f), std::numeric_limits<int>::max());
    EXPECT_EQ(framesFromSeconds(-1e30f, 1e-5f), std::numeric_limits<int>::min());
    EXPECT_EQ(framesFromSeconds(1e30f, 1e-30f), 0);  // the quotient overflows to infinity
    const auto s = DiarizerSegment::fromTimes(0, nan, 1.0f, true, 0.0f, 1.0f);
    EXPECT_EQ(s.startFrame, 0);
    EXPECT_EQ(s.endFrame, 0);
    const auto t = DiarizerSegment::fromTimes(0, 0.2f, 0.36f, true, 0.08f, 1.0f);
    EXPECT_EQ(t.startFrame, 3);  // 2.5 rounds away from zero
    EXPECT_EQ(t.endFrame, 5);
}

// The preset must equal the four-speaker default in full; the single fields are then pinned so
// that a change to both at once is noticed.
TEST(DiarizerTimelineConfigTest, Presets) {
    const auto& s = DiarizerTimelineConfig::sortformerDefault();
    EXPECT_EQ(s.numSpeakers, 4);
    EXPECT_FLOAT_EQ(s.frameDurationSeconds, 0.08f);
    EXPECT_EQ(s, DiarizerTimelineConfig::defaultConfig(4, 0.08f));
    EXPECT_FALSE(s.maxStoredFrames);
    EXPECT_TRUE(s.storeSegments);
    EXPECT_EQ(s.activityType, DiarizerActivityType::sigmoids);
}

// Inputs are clamped to 0.000001 and 0.999999, which keeps the logarithm finite. The ends aren't
// symmetric because 1 - 0.999999f is about 1.013e-6 in single precision, giving 13.802 rather than
// 13.816.
TEST(DiarizerActivityTypeTest, LogitsClampBothEnds) {
    const auto logit = evaluationFunction(DiarizerActivityType::logits);
    EXPECT_EQ(logit(1.0f), logit(0.999999f));
    EXPECT_NEAR(logit(1.0f), 13.802f, 1e-3f);
    EXPECT_EQ(logit(0.0f), logit(0.000001f));
    EXPECT_NEAR(logit(0.0f), -13.816f, 1e-3f);
    EXPECT_EQ(logit(0.5f), 0.0f);
    EXPECT_EQ(evaluationFunction(DiarizerActivityType::sigmoids)(0.3f), 0.3f);
}

// Values are indexed as frame × speakers + slot, so slot 1 of frame 1 is entry 3, 0.4. Slot 2 of
// frame 0 would land on entry 2, which belongs to frame 1, so the slot needs its own range check.
// Frames count from the start of the chunk, not from its start frame 10.
TEST(DiarizerChunkResultTest, ProbabilitiesOutsideTheChunkAreZero) {
    const DiarizerChunkResult chunk{10, {0.1f, 0.2f, 0.3f, 0.4f}, 2, {0.5f, 0.6f}, 1};
    EXPECT_EQ(chunk.tentativeStartFrame(), 12);
    EXPECT_EQ(chunk.probability(1, 1, 2), 0.4f);
    EXPECT_EQ(chunk.probability(0, 2, 2), 0.0f);
    EXPECT_EQ(chunk.probability(2, 0, 2), 0.0f);
    EXPECT_EQ(chunk.probability(-1, 0, 2), 0.0f);
    EXPECT_EQ(chunk.tentativeProbability(1, 0, 2), 0.6f);
    EXPECT_EQ(chunk.tentativeProbability(0, 1, 2), 0.0f);
}

// Segments that merely touch count as overlapping: one ending at 20 meets one starting at 20, but
// not one starting at 21.
TEST(DiarizerSegmentTest, OverlapAbsorbAndOrder) {
    const DiarizerSegment a(0, 10, 20, true, 0.08f, 1.0f);
    EXPECT_TRUE(a.overlaps(DiarizerSegment(0, 20, 30, true, 0.08f, 0.5f)));
    EXPECT_FALSE(a.overlaps(DiarizerSegment(0, 21, 30, true, 0.08f, 0.5f)));

    auto merged = a;
    // Absorbing widens the range and averages the activity, (10 × 1.0 + 10 × 0.5) / 20 = 0.75,
    // while the id and finality of the receiver stay. Two empty segments have no frames to average
    // over and give 0.
    merged.absorb(DiarizerSegment(0, 20, 30, false, 0.08f, 0.5f));
    EXPECT_EQ(merged.startFrame, 10);
    EXPECT_EQ(merged.endFrame, 30);
    EXPECT_FLOAT_EQ(merged.activity, 0.75f);
    EXPECT_EQ(merged.id, a.id);
    EXPECT_TRUE(merged.isFinalized);
    DiarizerSegment empty(0, 5, 5, true, 0.08f, 1.0f);
    empty.absorb(DiarizerSegment(0, 5, 5, true, 0.08f, 1.0f));
    EXPECT_EQ(empty.activity, 0.0f);

    const DiarizerSegment twin(0, 10, 20, false, 0.1f, 0.2f);
    EXPECT_NE(twin.id, a.id);
    EXPECT_EQ(twin, a);
    // Sorting goes by start frame first, so 4 to 20 leads despite its late end. Among those
    // starting at 5, end 7 precedes end 9, and identical ranges are ordered by slot.
    std::vector<DiarizerSegment> list{{1, 5, 9, true, 0.08f, 1}, {0, 5, 9, true, 0.08f, 1},
                                      {0, 5, 7, true, 0.08f, 1}, {0, 4, 20, true, 0.08f, 1}};
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<DiarizerSegment>{{0, 4, 20, true, 0.08f, 1}, {0, 5, 7, true, 0.08f, 1},
                                                   {0, 5, 9, true, 0.08f, 1}, {1, 5, 9, true, 0.08f, 1}}));
    EXPECT_EQ(a.speakerLabel(), "Speaker 0");
    EXPECT_FLOAT_EQ(a.duration(), 0.8f);
    EXPECT_FLOAT_EQ(a.startTime(), 0.8f);
}

TEST(DiarizerTimelineErrorTest, TextsAreExact) {
    EXPECT_STREQ(DiarizerTimelineError::misalignedFinalizedPredictions(7, 2).what(),
                 "The number of finalized predictions (7) isn't a multiple of the speaker count (2).");
    EXPECT_STREQ(DiarizerTimelineError::misalignedTentativePredictions(5, 4).what(),
                 "The number of tentative predictions (5) isn't a multiple of the speaker count (4).");
}

// Frames of 0.1 s keep the duration sums easy to check: five frames are 0.5 s.
DiarizerSegment turn(std::int64_t start, std::int64_t end, bool finalized, float activity = 1.0f) {
    return {0, start, end, finalized, 0.1f, activity};
}

// Tentative turns are taken before finalized ones because they lie later in time; with none left,
// popping falls through to the finalized list. The description uses the index until a name is set.
TEST(DiarizerSpeakerTest, PopLastTakesTentativeFirst) {
    DiarizerSpeaker speaker(platform::UUID(), 3);
    EXPECT_EQ(speaker.description(), "Speaker 3");
    EXPECT_FALSE(speaker.popLast());
    speaker.append(turn(0, 2, true));
    speaker.append(turn(3, 5, true));
    EXPECT_EQ(speaker.popLast(), turn(3, 5, true));
    speaker.append(turn(3, 5, true));
    speaker.append(turn(6, 9, false));
    EXPECT_EQ(speaker.lastSegment(), turn(6, 9, false));
    EXPECT_EQ(speaker.popLast(), turn(6, 9, false));
    EXPECT_EQ(speaker.popLast(true), turn(3, 5, true));
    EXPECT_EQ(speaker.finalizedSegments(), std::vector<DiarizerSegment>{turn(0, 2, true)});
    speaker.rename("Ada");
    EXPECT_EQ(speaker.description(), "Ada");
}

// The predicate sees the last turn while it is still in the record, and removal follows only a
// true result. A false result or an exception therefore leaves both turns in place, and an empty
// record returns nothing.
TEST(DiarizerSpeakerTest, PopLastIfLeavesTheTurnWhenThePredicateSaysNoOrThrows) {
    DiarizerSpeaker speaker;
    EXPECT_FALSE(speaker.popLastIf([](const DiarizerSegment&) { return true; }));
    speaker.append(turn(0, 2, true));
    speaker.append(turn(4, 6, false));
    EXPECT_FALSE(speaker.popLastIf([](const DiarizerSegment& s) { return s.startFrame > 4; }));
    EXPECT_THROW(speaker.popLastIf([](const DiarizerSegment&) -> bool { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(speaker.segmentCount(), 2u);
    EXPECT_EQ(speaker.popLastIf([](const DiarizerSegment& s) { return s.startFrame == 4; }), turn(4, 6, false));
    EXPECT_EQ(speaker.popLastIf([](const DiarizerSegment&) { return true; }), turn(0, 2, true));
}

// append() picks the list by the turn's flag, appendFinalized() doesn't. finalize() sets the flag
// only on the turns it moves, so the middle one keeps its false flag.
TEST(DiarizerSpeakerTest, FinalizeMarksMovedTurnsFinal) {
    DiarizerSpeaker speaker;
    speaker.append(turn(0, 2, true));
    speaker.appendFinalized(turn(2, 3, false));  // appended as it is, whatever its flag
    speaker.append(turn(4, 7, false, 0.5f));
    EXPECT_EQ(speaker.tentativeSegmentCount(), 1u);
    speaker.finalize();
    const auto finalized = speaker.finalizedSegments();
    ASSERT_EQ(finalized.size(), 3u);
    EXPECT_FALSE(finalized[1].isFinalized);
    EXPECT_TRUE(finalized[2].isFinalized);
    EXPECT_EQ(finalized[2], turn(4, 7, false));
    EXPECT_TRUE(speaker.tentativeSegments().empty());
}

// Totals are 2 finalized and 3 tentative frames, 0.5 s together. The flag on rollback protects the
// name alone: with true, Bea stays although the index returns to 1 and both turns come back.
TEST(DiarizerSpeakerTest, SnapshotRollbackAndTotals) {
    DiarizerSpeaker speaker(platform::UUID(), 1, "Ada");
    speaker.append(turn(0, 2, true));
    speaker.append(turn(5, 8, false));
    EXPECT_EQ(speaker.numFinalizedSpeechFrames(), 2);
    EXPECT_EQ(speaker.numTentativeSpeechFrames(), 3);
    EXPECT_EQ(speaker.numSpeechFrames(), 5);
    EXPECT_FLOAT_EQ(speaker.speechDuration(), 0.5f);
    const auto snapshot = speaker.takeSnapshot();
    speaker.reset();
    speaker.rename("Bea");
    speaker.reassign(2);
    EXPECT_FALSE(speaker.hasSegments());
    speaker.rollback(snapshot, true);
    EXPECT_EQ(speaker.name(), "Bea");
    EXPECT_EQ(speaker.index(), 1);
    EXPECT_EQ(speaker.segmentCount(), 2u);
    speaker.rollback(snapshot, false);
    EXPECT_EQ(speaker.name(), "Ada");
    // Building from a snapshot copies name and turns but assigns a new id, so the copy is a
    // separate speaker.
    const DiarizerSpeaker copy(snapshot);
    EXPECT_NE(copy.id(), speaker.id());
    EXPECT_EQ(copy.description(), "Ada");
    EXPECT_EQ(copy.tentativeSegments(), std::vector<DiarizerSegment>{turn(5, 8, false)});
}

}  // namespace
}  // namespace vocalith
