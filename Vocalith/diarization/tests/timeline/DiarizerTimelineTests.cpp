/*
 * Feeds small hand-written probability matrices to a timeline and checks the turns, frame counts
 * and speaker records that come out. Values are laid out frame by frame with one float per slot,
 * and turns are half-open frame ranges. Finalized frames advance the frame counter, while
 * tentative ones sit beyond it until the next chunk replaces them or finalize() takes them in.
 * Between chunks the timeline carries the open run of a slot, so many tests stop mid-run, change
 * something, and read that state from where the next turn starts. Speaker records are shared
 * pointers, compared by identity where replacement matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/diarization/timeline/DiarizerTimeline.h"

namespace vocalith {
namespace {

using Segments = std::vector<DiarizerSegment>;

DiarizerTimelineConfig oneSlot() { return DiarizerTimelineConfig::defaultConfig(1, 0.08f); }

// Builds an expected turn covering frames start up to but not including end. Segment equality
// ignores the id, finality, frame duration and activity, so the fixed 0.08f and 1.0f never cause a
// mismatch, and finality needs its own assertion.
DiarizerSegment seg(std::int64_t start, std::int64_t end, bool finalized = true, int slot = 0) {
    return {slot, start, end, finalized, 0.08f, 1.0f};
}

// One row of the table: configure edits a fresh one-slot config, finalized is sent as a single
// chunk, and the two lists are the turns expected in that chunk's update.
struct PassCase {
    const char* name;
    std::function<void(DiarizerTimelineConfig&)> configure;
    std::vector<float> finalized;
    Segments finalizedTurns;
    Segments tentativeTurns;
};

// Covers thresholds, gaps, minimum length and padding. A turn becomes final only once enough
// frames lie behind it that later input can't extend it; until then it is reported as tentative,
// even though its frames are finalized.
TEST(DiarizerTimelineTest, SegmentPassOnOneSlot) {
    // With minFramesOff = 2, the quiet frames 1 and 2 are bridged and the turn is 0 to 4. With 1,
    // the same gap splits the runs: 0 to 1 is final, but 3 to 4 stays tentative because one quiet
    // frame equals the limit and could still be bridged. A value of 0.5 can't start a run but can
    // keep one going, so {0.9, 0.5, 0.1, 0.1} gives 0 to 2.
    const std::vector<PassCase> cases{
        {"one run", [](auto&) {}, {0.9f, 0.9f, 0.1f, 0.1f}, {seg(0, 2)}, {}},
        {"gap bridged to the horizon", [](auto& c) { c.minFramesOff = 2; }, {0.9f, 0.1f, 0.1f, 0.9f, 0.1f}, {},
         {seg(0, 4, false)}},
        {"gap too long", [](auto& c) { c.minFramesOff = 1; }, {0.9f, 0.1f, 0.1f, 0.9f, 0.1f}, {seg(0, 1)},
         {seg(3, 4, false)}},
        {"short run dropped", [](auto& c) { c.minFramesOn = 2; }, {0.9f, 0.1f, 0.9f, 0.9f, 0.1f}, {seg(2, 4)}, {}},
        {"padded turn held at the horizon",
         [](auto& c) {
             // The active frames are 1 and 2; one frame of padding on either side widens the turn
             // to 0 to 4. Two further quiet frames, 4 and 5, are not yet enough to make it final.
             c.onsetPadFrames = 1;
             c.offsetPadFrames = 1;
         },
         {0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f},
         {},
         {seg(0, 4, false)}},
        {"onset threshold is strict", [](auto&) {}, {0.5f, 0.5f, 0.1f}, {}, {}},
        {"offset threshold keeps the run", [](auto&) {}, {0.9f, 0.5f, 0.1f, 0.1f}, {seg(0, 2)}, {}},
        {"NaN neither starts nor keeps a run", [](auto&) {}, {NAN, 0.9f, NAN, 0.1f}, {seg(1, 2)}, {}},
        {"open run reported tentative", [](auto&) {}, {0.1f, 0.9f, 0.9f}, {}, {seg(1, 3, false)}},
    };
    // The config and timeline are built anew inside the loop, so no open run or setting leaks from
    // one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = oneSlot();
        c.configure(config);
        DiarizerTimeline timeline(config);
        const auto update = timeline.addPredictions(c.finalized, {});
        EXPECT_EQ(update.finalizedSegments, c.finalizedTurns);
        EXPECT_EQ(update.tentativeSegments, c.tentativeTurns);
        EXPECT_EQ(timeline.numFinalizedFrames(), static_cast<std::int64_t>(c.finalized.size()));
        const auto speakers = timeline.speakers();
        // Records are created by turns, not by frames: a chunk that yields neither kind of turn
        // must leave the speaker map empty, and at(0) below would throw.
        if (c.finalizedTurns.empty() && c.tentativeTurns.empty()) {
            EXPECT_TRUE(speakers.empty());
            continue;
        }
        ASSERT_EQ(speakers.size(), 1u);
        EXPECT_EQ(speakers.at(0)->index(), 0);
        EXPECT_EQ(speakers.at(0)->finalizedSegments(), c.finalizedTurns);
        EXPECT_EQ(speakers.at(0)->tentativeSegments(), c.tentativeTurns);
        // The list comparisons above can't see a wrong isFinalized flag, so it is checked turn by
        // turn.
        for (const auto& s : update.finalizedSegments) EXPECT_TRUE(s.isFinalized);
        for (const auto& s : update.tentativeSegments) EXPECT_FALSE(s.isFinalized);
    }
}

// Activity averages only the frames of the run: (0.9 + 0.7) / 2 = 0.8, with the two quiet frames
// left out.
TEST(DiarizerTimelineTest, ActivityIsTheMeanOfTheActiveFrames) {
    DiarizerTimeline timeline(oneSlot());
    const auto update = timeline.addPredictions(std::vector<float>{0.9f, 0.7f, 0.1f, 0.1f}, {});
    ASSERT_EQ(update.finalizedSegments.size(), 1u);
    EXPECT_FLOAT_EQ(update.finalizedSegments[0].activity, 0.8f);
    EXPECT_EQ(update.chunkResult.finalizedFrameCount, 4);
    EXPECT_EQ(update.chunkResult.startFrame, 0);

    // With logits, the input is still a probability and is converted for the activity only. The
    // 0.5 frame doesn't start a run, so the turn is frame 1 alone, whose 1.0 is clamped to a
    // finite logit near 13.802; counting frame 0, with logit 0, would halve that.
    auto logits = oneSlot();
    logits.activityType = DiarizerActivityType::logits;
    DiarizerTimeline logitTimeline(logits);
    const auto u = logitTimeline.addPredictions(std::vector<float>{0.5f, 1.0f, 0.0f, 0.0f}, {});
    ASSERT_EQ(u.finalizedSegments.size(), 1u);
    EXPECT_NEAR(u.finalizedSegments[0].activity, 13.802f, 1e-3f);
}

// Tentative frames don't advance the finalized counter, so the second chunk starts at frame 0
// again and covers the same audio. The earlier tentative turn must vanish from the record, or the
// speech would be counted twice.
TEST(DiarizerTimelineTest, TentativeTurnIsReplacedByTheNextChunk) {
    DiarizerTimeline timeline(oneSlot());
    auto first = timeline.addPredictions({}, std::vector<float>{0.9f, 0.9f});
    EXPECT_EQ(first.tentativeSegments, Segments{seg(0, 2, false)});
    EXPECT_EQ(timeline.numTentativeFrames(), 2);
    EXPECT_FLOAT_EQ(timeline.tentativeProbability(0, 1), 0.9f);
    auto second = timeline.addPredictions(std::vector<float>{0.9f, 0.9f, 0.1f}, {});
    EXPECT_EQ(second.finalizedSegments, Segments{seg(0, 2)});
    EXPECT_TRUE(second.tentativeSegments.empty());
    const auto speaker = timeline.speakers().at(0);
    EXPECT_TRUE(speaker->tentativeSegments().empty());
    EXPECT_EQ(speaker->finalizedSegments(), Segments{seg(0, 2)});
    EXPECT_EQ(timeline.numTentativeFrames(), 0);
    EXPECT_TRUE(std::isnan(timeline.tentativeProbability(0, 3)));
}

// Splitting a stream into chunks must not change its turns. Slot 0 reads 0.9, 0.9, 0.1, 0.1, 0.9,
// 0.1 and gives 0 to 2 and 4 to 5; slot 1 reads 0.1, 0.9, 0.9 and then quiet, giving 1 to 3.
TEST(DiarizerTimelineTest, RunsContinueAcrossChunks) {
    auto config = DiarizerTimelineConfig::defaultConfig(2, 0.08f);
    DiarizerTimeline whole(config);
    DiarizerTimeline pieces(config);
    const std::vector<float> all{0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f};
    whole.addPredictions(all, {});
    // Two floats are one whole frame for two slots, the smallest chunk that passes the alignment
    // check. Both longer runs therefore cross a chunk border.
    for (std::size_t at = 0; at < all.size(); at += 2) {
        pieces.addPredictions(std::span<const float>(all).subspan(at, 2), {});
    }
    for (int slot : {0, 1}) {
        EXPECT_EQ(whole.speakers().at(slot)->finalizedSegments(), pieces.speakers().at(slot)->finalizedSegments());
    }
    EXPECT_EQ(whole.speakers().at(0)->finalizedSegments(), (Segments{seg(0, 2), seg(4, 5)}));
    EXPECT_EQ(whole.speakers().at(1)->finalizedSegments(), Segments{seg(1, 3, true, 1)});
}

// One finalized and two tentative frames become three finalized ones, or 3 × 0.08 = 0.24 s. The
// run is still active at the last frame, so finalize() has to close it at frame 3 without waiting
// for a quiet frame.
TEST(DiarizerTimelineTest, FinalizeMakesTheTailFinal) {
    DiarizerTimeline timeline(oneSlot());
    timeline.addPredictions(std::vector<float>{0.1f}, std::vector<float>{0.9f, 0.9f});
    timeline.finalize();
    EXPECT_EQ(timeline.numFinalizedFrames(), 3);
    EXPECT_EQ(timeline.numTentativeFrames(), 0);
    EXPECT_EQ(timeline.finalizedPredictions(), (std::vector<float>{0.1f, 0.9f, 0.9f}));
    const auto finalized = timeline.speakers().at(0)->finalizedSegments();
    ASSERT_EQ(finalized, Segments{seg(1, 3)});
    EXPECT_TRUE(finalized[0].isFinalized);
    EXPECT_FLOAT_EQ(timeline.duration(), 0.24f);
}

// A rejected matrix must leave frames, tentative values and turns as they were. The state set up
// here is one finalized and one tentative frame, and it is checked after all the throwing calls.
TEST(DiarizerTimelineTest, MisalignedMatricesChangeNothing) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::defaultConfig(2, 0.08f));
    timeline.addPredictions(std::vector<float>{0.9f, 0.1f}, std::vector<float>{0.9f, 0.1f});
    const std::vector<float> seven(7, 0.9f);
    try {
        timeline.addPredictions(seven, {});
        FAIL();
    } catch (const DiarizerTimelineError& e) {
        EXPECT_STREQ(e.what(), "The number of finalized predictions (7) isn't a multiple of the speaker count (2).");
        EXPECT_EQ(e.errorCase(), DiarizerTimelineError::Case::misalignedFinalizedPredictions);
    }
    // The finalized part is valid and only the tentative part is short. Both must be checked
    // before the old contents are cleared, otherwise the throw would leave a half-rebuilt
    // timeline.
    EXPECT_THROW(timeline.rebuild(std::vector<float>{0.9f, 0.9f}, std::vector<float>{0.9f}, false, true),
                 DiarizerTimelineError);
    EXPECT_THROW(timeline.addChunk({0, {}, 0, {0.1f}, 0}), DiarizerTimelineError);
    EXPECT_THROW(DiarizerTimeline(seven, DiarizerTimelineConfig::defaultConfig(2, 0.08f), true),
                 DiarizerTimelineError);
    EXPECT_EQ(timeline.numFinalizedFrames(), 1);
    EXPECT_EQ(timeline.tentativePredictions(), (std::vector<float>{0.9f, 0.1f}));
    EXPECT_EQ(timeline.speakers().at(0)->tentativeSegments(), Segments{seg(0, 2, false)});
}

// A slot count of 0 can't be used as a divisor, and -1 makes no sense as one, so any value is
// refused while an empty matrix is accepted as zero frames. Adding a speaker returns null because
// there is no slot to give.
TEST(DiarizerTimelineTest, TimelineWithoutSlotsRefusesValuesAndCountsNothing) {
    for (int slots : {0, -1}) {
        DiarizerTimeline timeline(DiarizerTimelineConfig::defaultConfig(slots, 0.08f));
        EXPECT_THROW(timeline.addPredictions(std::vector<float>{0.9f}, {}), DiarizerTimelineError);
        EXPECT_NO_THROW(timeline.addPredictions({}, {}));
        timeline.finalize();
        EXPECT_EQ(timeline.numFrames(), 0);
        EXPECT_FALSE(timeline.upsertSpeaker("Ada", std::nullopt));
        EXPECT_TRUE(std::isnan(timeline.probability(0, 0)));
    }
}

// The limit trims stored values, not the count: after five frames the counter is 5 and the window
// holds frames 2 to 4. Lookups use stream frame numbers, so frame 1 (dropped), frame 5 (not yet
// seen) and slot 1 (absent) give NaN.
TEST(DiarizerTimelineTest, StoredWindowKeepsTheNewestFrames) {
    auto config = oneSlot();
    config.maxStoredFrames = 3;
    DiarizerTimeline timeline(config);
    timeline.addPredictions(std::vector<float>{0.0f, 0.1f}, {});
    timeline.addPredictions(std::vector<float>{0.2f, 0.3f, 0.4f}, {});
    EXPECT_EQ(timeline.finalizedPredictions(), (std::vector<float>{0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(timeline.numFinalizedFrames(), 5);
    EXPECT_TRUE(std::isnan(timeline.probability(0, 1)));
    EXPECT_FLOAT_EQ(timeline.probability(0, 2), 0.2f);
    EXPECT_FLOAT_EQ(timeline.probability(0, 4), 0.4f);
    EXPECT_TRUE(std::isnan(timeline.probability(0, 5)));
    EXPECT_TRUE(std::isnan(timeline.probability(1, 4)));

    // A long stream: the window stays right while its start moves and the storage compacts.
    for (int i = 5; i < 2000; ++i) timeline.addPredictions(std::vector<float>{static_cast<float>(i) / 4096.0f}, {});
    // The values are small integers divided by 4096, a power of two, so floats hold them exactly
    // and the vectors can be compared with ==.
    EXPECT_EQ(timeline.finalizedPredictions(),
              (std::vector<float>{1997.0f / 4096.0f, 1998.0f / 4096.0f, 1999.0f / 4096.0f}));
    EXPECT_FLOAT_EQ(timeline.probability(0, 1997), 1997.0f / 4096.0f);

    // A limit of 0 stores no probabilities, yet turns are still found and frames still counted:
    // three finalized plus the one tentative frame taken in by finalize() make 4.
    config.maxStoredFrames = 0;
    DiarizerTimeline none(config);
    none.addPredictions(std::vector<float>{0.9f, 0.9f, 0.1f}, std::vector<float>{0.5f});
    EXPECT_TRUE(none.finalizedPredictions().empty());
    EXPECT_EQ(none.speakers().at(0)->finalizedSegments(), Segments{seg(0, 2)});
    none.finalize();
    EXPECT_TRUE(none.finalizedPredictions().empty());
    EXPECT_EQ(none.numFinalizedFrames(), 4);
}

// Without an index a speaker gets a free slot, here 0 and then 1; with both taken, or an index
// outside 0 to 1, the result is null.
TEST(DiarizerTimelineTest, UpsertAndRemoveSlots) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::defaultConfig(2, 0.08f));
    const auto first = timeline.upsertSpeaker("Ada", std::nullopt);
    const auto second = timeline.upsertSpeaker(std::nullopt, std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(second->index(), 1);
    EXPECT_FALSE(second->name());
    EXPECT_FALSE(timeline.upsertSpeaker("Cy", std::nullopt));
    EXPECT_FALSE(timeline.upsertSpeaker("Cy", 2));
    EXPECT_FALSE(timeline.upsertSpeaker("Cy", -1));
    // Upserting into an occupied slot edits the existing record instead of replacing it, so
    // pointers held by callers stay current. Passing no name clears the name.
    EXPECT_EQ(timeline.upsertSpeaker("Bea", 0), first);
    EXPECT_EQ(first->name(), "Bea");
    EXPECT_EQ(timeline.upsertSpeaker(std::nullopt, 0), first);
    EXPECT_FALSE(first->name());

    EXPECT_FALSE(timeline.removeSpeaker(-1, true));
    EXPECT_FALSE(timeline.removeSpeaker(2, true));
    EXPECT_EQ(timeline.speakers().size(), 2u);
    // Removal hands back the removed record, and a second removal of the same slot returns null.
    EXPECT_EQ(timeline.removeSpeaker(1, true), second);
    EXPECT_FALSE(timeline.removeSpeaker(1, true));
    EXPECT_EQ(timeline.speakers().size(), 1u);
}

// Leaves slot 0 in the middle of a turn: frame 0 is quiet, frame 1 is finalized speech, and frames
// 2 and 3 are tentative speech, so the record shows 1 to 4. The next chunk begins at frame 2. The
// old pointer keeps the first record readable after it leaves the slot.
class RunningTurnTest : public ::testing::Test {
protected:
    RunningTurnTest() : timeline(oneSlot()) {
        timeline.addPredictions(std::vector<float>{0.1f, 0.9f}, std::vector<float>{0.9f, 0.9f});
        old = timeline.speakers().at(0);
    }
    DiarizerTimeline timeline;
    std::shared_ptr<DiarizerSpeaker> old;
};

// With transfer, the incoming record takes over the tentative turn and the open run, and its index
// changes from 7 to the slot's 0. The run's start at frame 1 survives, so the next chunk closes it
// as 1 to 3, not 2 to 3.
TEST_F(RunningTurnTest, TransferMovesTheRunningTurn) {
    ASSERT_EQ(old->tentativeSegments(), Segments{seg(1, 4, false)});
    EXPECT_NEAR(old->tentativeSegments()[0].activity, 0.9f, 1e-6f);
    auto incoming = std::make_shared<DiarizerSpeaker>(platform::UUID(), 7, "Ada");
    EXPECT_EQ(timeline.upsertSpeaker(incoming, 0, true), incoming);
    EXPECT_EQ(incoming->index(), 0);
    EXPECT_EQ(incoming->tentativeSegments(), Segments{seg(1, 4, false)});
    EXPECT_FALSE(old->hasSegments());
    EXPECT_EQ(timeline.speakers().at(0), incoming);
    // The slot still speaks: the run closes into the incoming record.
    const auto update = timeline.addPredictions(std::vector<float>{0.9f, 0.1f}, {});
    EXPECT_EQ(update.finalizedSegments, Segments{seg(1, 3)});
    EXPECT_EQ(incoming->finalizedSegments(), Segments{seg(1, 3)});
}

// Without transfer, the displaced record keeps its tentative turn and the new one starts empty.
TEST_F(RunningTurnTest, WithoutTransferTheSlotWaitsForItsNextOnset) {
    auto incoming = std::make_shared<DiarizerSpeaker>(platform::UUID(), 0);
    timeline.upsertSpeaker(incoming, 0, false);
    EXPECT_EQ(old->tentativeSegments(), Segments{seg(1, 4, false)});
    EXPECT_FALSE(incoming->hasSegments());
    // The old run is forgotten: frame 2 is a new onset.
    const auto update = timeline.addPredictions(std::vector<float>{0.9f, 0.1f}, {});
    EXPECT_EQ(update.finalizedSegments, Segments{seg(2, 3)});
    EXPECT_EQ(incoming->finalizedSegments(), Segments{seg(2, 3)});
    // The displaced record is detached: the later chunk replaces tentative turns only in the
    // record now in the slot.
    EXPECT_EQ(old->tentativeSegments(), Segments{seg(1, 4, false)});
}

// Passing false drops the record but not the slot's open run. When that run closes, the timeline
// creates an unnamed record for it, and the turn still starts at frame 1.
TEST_F(RunningTurnTest, RemovingWithoutClearingKeepsTheRunForANewRecord) {
    EXPECT_EQ(timeline.removeSpeaker(0, false), old);
    const auto update = timeline.addPredictions(std::vector<float>{0.9f, 0.1f}, {});
    EXPECT_EQ(update.finalizedSegments, Segments{seg(1, 3)});
    const auto fresh = timeline.speakers().at(0);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(fresh->name());
    EXPECT_EQ(fresh->finalizedSegments(), Segments{seg(1, 3)});
}

// The flag decides only about speakers and names: false removes Bea and gives slot 0 back its name
// Ada, true keeps Bea and the later name Ann. Frames and turns go back to the snapshot in both
// cases.
TEST(DiarizerTimelineTest, RollbackRemovesOrKeepsLaterSpeakers) {
    for (const bool keeping : {false, true}) {
        DiarizerTimeline timeline(DiarizerTimelineConfig::defaultConfig(2, 0.08f));
        timeline.upsertSpeaker("Ada", 0);
        timeline.addPredictions(std::vector<float>{0.9f, 0.1f}, {});
        const auto snapshot = timeline.takeSnapshot();
        timeline.upsertSpeaker("Bea", 1);
        timeline.upsertSpeaker("Ann", 0);
        timeline.addPredictions(std::vector<float>{0.9f, 0.9f, 0.1f, 0.1f}, {});
        timeline.rollback(snapshot, keeping);
        EXPECT_EQ(timeline.numFinalizedFrames(), 1);
        EXPECT_EQ(timeline.finalizedPredictions(), (std::vector<float>{0.9f, 0.1f}));
        EXPECT_EQ(timeline.speakers().contains(1), keeping);
        EXPECT_EQ(timeline.speakers().at(0)->name(), keeping ? "Ann" : "Ada");
        EXPECT_TRUE(timeline.speakers().at(0)->finalizedSegments().empty());
        // The scratch came back too: the same continuation gives the same turn as before.
        const auto update = timeline.addPredictions(std::vector<float>{0.9f, 0.9f, 0.1f, 0.1f}, {});
        // Slot 0 can start at frame 0 only if its open run was restored, as the chunk sent after
        // the rollback begins at frame 1.
        EXPECT_EQ(update.finalizedSegments, (Segments{seg(0, 2), seg(1, 2, true, 1)}));
    }
}

// A timeline built from a snapshot gets its own speaker records with new ids, so it shares none
// with the source.
TEST(DiarizerTimelineTest, SnapshotRestoresSpeakersOnlyWhenTurnsAreStored) {
    DiarizerTimeline timeline(oneSlot());
    timeline.upsertSpeaker("Ada", 0);
    timeline.addPredictions(std::vector<float>{0.9f, 0.1f}, std::vector<float>{0.9f});
    const auto snapshot = timeline.takeSnapshot();
    DiarizerTimeline copy({oneSlot(), snapshot});
    ASSERT_EQ(copy.speakers().size(), 1u);
    EXPECT_NE(copy.speakers().at(0)->id(), timeline.speakers().at(0)->id());
    EXPECT_EQ(copy.speakers().at(0)->name(), "Ada");
    EXPECT_EQ(copy.numFinalizedFrames(), 2);
    EXPECT_EQ(copy.tentativePredictions(), std::vector<float>{0.9f});
    auto bare = oneSlot();
    bare.storeSegments = false;
    DiarizerTimeline without(snapshot, bare);
    EXPECT_TRUE(without.speakers().empty());
    // Frame numbering continues from the snapshot's two finalized frames, hence the turn 2 to 3.
    // With storeSegments off, turns are reported in the update but create no record.
    const auto update = without.addPredictions(std::vector<float>{0.9f, 0.1f}, {});
    EXPECT_EQ(update.finalizedSegments, Segments{seg(2, 3)});
    EXPECT_TRUE(without.speakers().empty());
}

TEST(DiarizerTimelineTest, ResetsKeepWhatTheyAreTold) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::defaultConfig(3, 0.08f));
    timeline.upsertSpeaker("Ada", 0);
    timeline.addPredictions(std::vector<float>{0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
    EXPECT_TRUE(timeline.hasSegments());
    // Slot 1 also spoke and so has an unnamed record, which the predicate rejects. Ada stays, but
    // her turns are cleared with the frames, since those frame numbers start again at 0.
    timeline.resetKeepingSpeakersWhere([](const DiarizerSpeaker& s) { return s.name().has_value(); });
    EXPECT_EQ(timeline.speakers().size(), 1u);
    EXPECT_FALSE(timeline.hasSegments());
    EXPECT_EQ(timeline.numFrames(), 0);
    timeline.reset(true);
    EXPECT_EQ(timeline.speakers().at(0)->name(), "Ada");
    timeline.reset(false);
    EXPECT_TRUE(timeline.speakers().empty());
}

// The last flag of the constructor decides whether the tail is final. The run starting at frame 3
// goes on into the tentative frame 4; left open it is reported as tentative 3 to 5, while a
// complete rebuild counts 6 frames and makes it final.
TEST(DiarizerTimelineTest, RebuildFromWholeMatrices) {
    const std::vector<float> finalized{0.9f, 0.9f, 0.1f, 0.9f};
    const std::vector<float> tentative{0.9f, 0.1f};
    DiarizerTimeline open(finalized, tentative, oneSlot(), false);
    EXPECT_EQ(open.numFinalizedFrames(), 4);
    EXPECT_EQ(open.speakers().at(0)->finalizedSegments(), Segments{seg(0, 2)});
    EXPECT_EQ(open.speakers().at(0)->tentativeSegments(), Segments{seg(3, 5, false)});
    DiarizerTimeline complete(finalized, tentative, oneSlot(), true);
    EXPECT_EQ(complete.numFinalizedFrames(), 6);
    EXPECT_EQ(complete.speakers().at(0)->finalizedSegments(), (Segments{seg(0, 2), seg(3, 5)}));

    DiarizerTimeline timeline(oneSlot());
    timeline.upsertSpeaker("Ada", 0);
    timeline.addPredictions(std::vector<float>{0.1f, 0.1f, 0.1f}, {});
    // Rebuilding discards the three earlier frames, so the update starts at frame 0 rather than 3.
    // The first flag keeps Ada in her slot.
    const auto update = timeline.rebuild(finalized, tentative, true, false);
    EXPECT_EQ(update.chunkResult.startFrame, 0);
    EXPECT_EQ(update.chunkResult.finalizedFrameCount, 4);
    EXPECT_EQ(update.chunkResult.tentativeFrameCount, 2);
    EXPECT_EQ(update.finalizedSegments, Segments{seg(0, 2)});
    EXPECT_EQ(update.tentativeSegments, Segments{seg(3, 5, false)});
    EXPECT_EQ(timeline.speakers().at(0)->name(), "Ada");
}

// The inner block ends the locked view before the timeline's own methods are called again. The
// reset drops the frames added and finalized before it, so only the last two frames and their turn
// 0 to 1 remain.
TEST(DiarizerTimelineTest, LockedViewRunsTheBodiesUnderOneLock) {
    DiarizerTimeline timeline(oneSlot());
    {
        auto locked = timeline.lock();
        locked.addChunk({0, {0.9f, 0.1f}, 2, {0.9f}, 1});
        EXPECT_EQ(locked.numFinalizedFrames(), 2);
        EXPECT_EQ(locked.tentativePredictions(), std::vector<float>{0.9f});
        EXPECT_TRUE(locked.hasSegments());
        EXPECT_EQ(locked.speakers().size(), 1u);
        locked.finalize();
        locked.reset(true);
        locked.addPredictions(std::vector<float>{0.9f, 0.1f}, {});
    }
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
    EXPECT_EQ(timeline.speakers().at(0)->finalizedSegments(), Segments{seg(0, 1)});
}

}  // namespace
}  // namespace vocalith
