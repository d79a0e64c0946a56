#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "LSEENDFixtures.h"
#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "platform/log/Log.h"

namespace vocalith {
namespace {

using Frames = std::vector<float>;

// Column 0 of the stand-in's frames: the model's absolute output frame numbers.
std::vector<int> modelFrames(const DiarizerTimeline& t) {
    const auto values = t.finalizedPredictions();
    std::vector<int> out;
    for (std::size_t i = 0; i < values.size(); i += 3) out.push_back(static_cast<int>(values[i]));
    return out;
}

// Half-open: range(2, 5) gives 2, 3, 4.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

// Without a model the timeline still exists, with a default of one speaker and 0.1 s frames, so
// callers can read it before loading. Empty audio is accepted even then, while ten samples are
// refused with notInitialized. reset() has to work in this state too.
TEST(LSEENDDiarizerTest, UnloadedDiarizerRefusesWork) {
    LSEENDDiarizer d;
    EXPECT_FALSE(d.isAvailable());
    EXPECT_FALSE(d.numSpeakers());
    EXPECT_EQ(d.timeline()->config().numSpeakers, 1);
    EXPECT_FLOAT_EQ(d.timeline()->config().frameDurationSeconds, 0.1f);
    EXPECT_NO_THROW(d.addAudio({}, std::nullopt));
    const std::vector<float> some(10, 0.1f);
    try {
        d.addAudio(some, std::nullopt);
        FAIL();
    } catch (const LSEENDError& e) {
        EXPECT_EQ(e.errorCase(), LSEENDError::Case::notInitialized);
    }
    EXPECT_THROW(d.process(), LSEENDError);
    EXPECT_THROW(d.finalizeSession(), LSEENDError);
    EXPECT_THROW(d.processComplete(some, std::nullopt, std::nullopt, true, {}), LSEENDError);
    EXPECT_THROW(d.enrollSpeaker(some, std::nullopt, "Ada", false), LSEENDError);
    EXPECT_NO_THROW(d.reset());
}

// Samples needed for n steps are (n + 1) * 8000 + 96, so the first step becomes ready at 16096 and
// the third at 32096. Splitting at 16095 puts the boundary one sample before the first step.
TEST(LSEENDDiarizerTest, ChunksArePublishedAsFinalizedFramesAfterTheWarmUp) {
    test::StandInModel model;
    LSEENDDiarizer d(model.model, std::nullopt);
    const auto audio = test::testAudio(static_cast<std::size_t>(model.samplesFor(3)));
    EXPECT_FALSE(d.process(std::span<const float>(audio).first(16095), std::nullopt));
    EXPECT_EQ(d.numFramesProcessed(), 0);
    const auto update = d.process(std::span<const float>(audio).subspan(16095), std::nullopt);
    ASSERT_TRUE(update);
    // Three steps of five frames less two warm-up frames: 3 * 5 - 2 = 13, numbered 2 to 14 by the
    // model.
    EXPECT_EQ(update->chunkResult.finalizedFrameCount, 13);
    EXPECT_TRUE(update->chunkResult.tentativePredictions.empty());
    EXPECT_EQ(modelFrames(*d.timeline()), range(2, 15));
    EXPECT_EQ(d.numFramesProcessed(), 13);

    // Finalizing pushes the frames still held back by missing right context into the timeline. The
    // numbering must run on from 14 without a gap, and a second call must add nothing.
    const auto last = d.finalizeSession();
    ASSERT_TRUE(last);
    const auto frames = d.numFramesProcessed();
    EXPECT_GT(frames, 13);
    EXPECT_EQ(modelFrames(*d.timeline()), range(2, static_cast<int>(frames) + 2));
    EXPECT_FALSE(d.finalizeSession());
    EXPECT_EQ(d.numFramesProcessed(), frames);
    for (const auto& [slot, speaker] : d.timeline()->speakers()) {
        for (const auto& s : speaker->finalizedSegments()) EXPECT_TRUE(s.isFinalized);
        EXPECT_TRUE(speaker->tentativeSegments().empty());
    }
}

// The same 70000 samples go in at once, in random pieces and through processComplete, and all
// three timelines must match exactly.
TEST(LSEENDDiarizerTest, PieceSizesDoNotChangeTheTimeline) {
    test::StandInModel model;
    const auto audio = test::testAudio(70000);
    LSEENDDiarizer whole(model.model, std::nullopt);
    whole.addAudio(audio, std::nullopt);
    whole.process();
    whole.finalizeSession();

    LSEENDDiarizer pieces(model.model, std::nullopt);
    std::mt19937 random(5);
    for (std::size_t at = 0; at < audio.size();) {
        // The draw can be 0, so empty pieces are covered as well; the loop still ends because
        // later draws advance `at`. The minimum cuts the last piece to what is left. The seed is
        // fixed, and std::mt19937 gives the same sequence on every platform.
        const std::size_t n = std::min<std::size_t>(audio.size() - at, random() % 9000);
        pieces.process(std::span<const float>(audio).subspan(at, n), std::nullopt);
        at += n;
    }
    pieces.finalizeSession();
    EXPECT_EQ(pieces.timeline()->finalizedPredictions(), whole.timeline()->finalizedPredictions());

    LSEENDDiarizer complete(model.model, std::nullopt);
    int calls = 0;
    std::int64_t lastDone = 0;
    std::int64_t lastTotal = 0;
    const auto timeline = complete.processComplete(audio, std::nullopt, std::nullopt, true,
                                                   [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
                                                       // Progress comes once per step, with `done` growing
                                                       // by one step's audio, 8000 samples, whatever the
                                                       // length of the recording. As 70000 is no multiple
                                                       // of 8000, the closing equality of done and total
                                                       // can hold only if the total includes padding.
                                                       EXPECT_EQ(chunks, ++calls);
                                                       EXPECT_EQ(done, chunks * 8000);
                                                       lastDone = done;
                                                       lastTotal = total;
                                                   });
    EXPECT_EQ(timeline, complete.timeline());
    EXPECT_EQ(timeline->finalizedPredictions(), whole.timeline()->finalizedPredictions());
    EXPECT_EQ(lastDone, lastTotal);  // the drained silence counts in the total
    // processComplete was told to finalize, so nothing is left for a further call to publish.
    EXPECT_FALSE(complete.finalizeSession());
}

TEST(LSEENDDiarizerTest, CompletionWithoutFinalizingLeavesTheTail) {
    test::StandInModel model;
    LSEENDDiarizer d(model.model, std::nullopt);
    // 32096 + 3000 = 35096 samples, short of the 40096 that a fourth step needs. Three steps run,
    // and the rest stays queued because the fourth argument, false, skips finalizing.
    const auto audio = test::testAudio(static_cast<std::size_t>(model.samplesFor(3)) + 3000);
    d.processComplete(audio, std::nullopt, std::nullopt, false, {});
    EXPECT_EQ(d.numFramesProcessed(), 13);
    EXPECT_TRUE(d.finalizeSession());  // not finalized yet: the tail comes now
    EXPECT_GT(d.numFramesProcessed(), 13);
}

// The third argument decides whether existing speakers are kept. Left unset, the choice depends on
// the timeline: the name given before any audio survives the first run, but once the timeline
// holds turns the next run clears it. Passing true keeps the name even then.
TEST(LSEENDDiarizerTest, WholeRecordingsKeepOnlyEnrolledSpeakers) {
    test::StandInModel model;
    const auto audio = test::testAudio(static_cast<std::size_t>(model.samplesFor(2)));
    LSEENDDiarizer d(model.model, std::nullopt);
    d.timeline()->upsertSpeaker("Ada", 2);
    d.processComplete(audio, std::nullopt, std::nullopt, true, {});
    ASSERT_TRUE(d.timeline()->speakers().contains(2));
    EXPECT_EQ(d.timeline()->speakers().at(2)->name(), "Ada");
    d.processComplete(audio, std::nullopt, true, true, {});
    EXPECT_EQ(d.timeline()->speakers().at(2)->name(), "Ada");
    d.processComplete(audio, std::nullopt, std::nullopt, true, {});  // the timeline had turns: cleared
    EXPECT_FALSE(d.timeline()->speakers().at(0)->name());
    // After clearing, slot 2 may be absent or may have reappeared through new turns; either is
    // fine as long as the old name is gone.
    EXPECT_FALSE(d.timeline()->speakers().contains(2) && d.timeline()->speakers().at(2)->name());
}

// A step that throws must leave its audio queued and the model state as it was, or the retry would
// skip or repeat frames. The retry gets no new audio and still has to produce the missing steps,
// ending with the same predictions as a run that never failed.
TEST(LSEENDDiarizerTest, AFailedStepPublishesTheStepsBeforeItAndARetryContinuesCleanly) {
    test::StandInModel clean(2, -1, "clean");
    test::StandInModel failing(2, 2, "failing");  // the third model call throws
    const auto audio = test::testAudio(static_cast<std::size_t>(clean.samplesFor(5)));
    LSEENDDiarizer expected(clean.model, std::nullopt);
    expected.process(audio, std::nullopt);
    expected.finalizeSession();

    LSEENDDiarizer d(failing.model, std::nullopt);
    d.addAudio(audio, std::nullopt);
    EXPECT_ANY_THROW(d.process());
    // Calls 0 and 1 succeeded: 2 * 5 - 2 = 8 frames, numbers 2 to 9. They are published although
    // process() itself threw.
    EXPECT_EQ(modelFrames(*d.timeline()), range(2, 10));  // the two steps that ran
    ASSERT_TRUE(d.process());
    d.finalizeSession();
    EXPECT_EQ(d.timeline()->finalizedPredictions(), expected.timeline()->finalizedPredictions());
}

// With overwriting off, the best scoring slot is passed over when it already has a name. Success
// then restarts the session: segments and the frame count are cleared, while the names of both
// speakers stay.
TEST(LSEENDDiarizerTest, EnrolmentPrefersAnUnnamedSlot) {
    test::StandInModel model;
    platform::log::ScopedCapture log;
    LSEENDDiarizer d(model.model, std::nullopt);
    d.process(test::testAudio(static_cast<std::size_t>(model.samplesFor(2))), std::nullopt);
    d.timeline()->upsertSpeaker("Ada", 0);  // slot 0 scores highest (its values are frame numbers)
    const auto speaker = d.enrollSpeaker(test::testAudio(20000, 3), std::nullopt, "Bea", false);
    ASSERT_TRUE(speaker);
    EXPECT_NE(speaker->index(), 0);
    EXPECT_EQ(speaker->name(), "Bea");
    EXPECT_EQ(d.timeline()->speakers().at(0)->name(), "Ada");
    EXPECT_FALSE(d.timeline()->hasSegments());
    EXPECT_EQ(d.numFramesProcessed(), 0);
    EXPECT_EQ(log.messages("LSEENDDiarizer"),
              std::vector<std::string>{"Enrolling speaker mid session. The timeline will be reset if successful."});
    // The counter restarted: the first two frames after the enrolment are warm-up again.
    const auto update = d.process(test::testAudio(static_cast<std::size_t>(model.samplesFor(2))), std::nullopt);
    ASSERT_TRUE(update);
    // n steps after a restart publish 5n - 2 frames, and (5n - 2) % 5 is 3 for any n of at least
    // 1. The remainder is checked instead of a fixed count, so the test does not depend on how
    // many steps become ready.
    EXPECT_EQ(update->chunkResult.finalizedFrameCount % 5, 3);
}

// The twin never attempts an enrolment. The other two diarizers do, fail in different ways, and
// must then finish with the twin's exact predictions, which requires queued audio, model state and
// timeline all to be back where they were.
TEST(LSEENDDiarizerTest, ARefusedOrFailedEnrolmentRestoresEverything) {
    test::StandInModel clean(2, -1, "twin");
    // 16096 + 5000 samples: one step runs and 5000 samples stay queued, so the rollback has
    // pending audio to restore as well.
    const auto before = test::testAudio(static_cast<std::size_t>(clean.samplesFor(1)) + 5000);
    const auto after = test::testAudio(30000, 11);
    const auto names = [](LSEENDDiarizer& d) {
        for (int slot = 0; slot < 3; ++slot) d.timeline()->upsertSpeaker("S" + std::to_string(slot), slot);
    };
    LSEENDDiarizer twin(clean.model, std::nullopt);
    names(twin);
    twin.process(before, std::nullopt);
    twin.process(after, std::nullopt);
    twin.finalizeSession();

    // Every scored slot is named and overwriting is off.
    LSEENDDiarizer refused(clean.model, std::nullopt);
    names(refused);
    refused.process(before, std::nullopt);
    // Also serves the failing diarizer below, which has processed the same audio by the time it is
    // compared.
    const auto snapshot = refused.timeline()->takeSnapshot();
    EXPECT_FALSE(refused.enrollSpeaker(test::testAudio(20000, 3), std::nullopt, "Cy", false));
    EXPECT_EQ(refused.timeline()->finalizedPredictions(), snapshot.finalizedPredictions);
    EXPECT_EQ(refused.timeline()->speakers().at(1)->name(), "S1");
    refused.process(after, std::nullopt);
    refused.finalizeSession();
    EXPECT_EQ(refused.timeline()->finalizedPredictions(), twin.timeline()->finalizedPredictions());

    // A model failure inside the enrolment's own steps: the error passes on after the rollback.
    test::StandInModel failing(2, 2, "enrol-fails");
    LSEENDDiarizer failed(failing.model, std::nullopt);
    names(failed);
    failed.process(before, std::nullopt);  // call 0
    // Overwriting is on here, so the named slots are no reason to refuse and the enrolment gets as
    // far as the model. Its steps are calls 1 and 2, and the second one throws.
    EXPECT_ANY_THROW(failed.enrollSpeaker(test::testAudio(20000, 3), std::nullopt, "Cy", true));
    EXPECT_EQ(failed.timeline()->finalizedPredictions(), snapshot.finalizedPredictions);
    failed.process(after, std::nullopt);
    failed.finalizeSession();
    EXPECT_EQ(failed.timeline()->finalizedPredictions(), twin.timeline()->finalizedPredictions());
}

// cleanup() drops the model but leaves the results readable: same timeline object, same frame
// count. Loading a model again starts a new timeline, so the old object must no longer be the
// diarizer's.
TEST(LSEENDDiarizerTest, CleanupKeepsTheTimelineAndInitializeReplacesIt) {
    test::StandInModel model;
    LSEENDDiarizer d(model.model, std::nullopt);
    d.processComplete(test::testAudio(30000), std::nullopt, std::nullopt, true, {});
    const auto timeline = d.timeline();
    const auto frames = timeline->numFinalizedFrames();
    d.cleanup();
    EXPECT_FALSE(d.isAvailable());
    EXPECT_FALSE(d.targetSampleRate());
    EXPECT_FALSE(d.modelFrameHz());
    EXPECT_EQ(d.timeline(), timeline);
    EXPECT_EQ(d.numFramesProcessed(), frames);
    EXPECT_THROW(d.process(), LSEENDError);
    d.initialize(model.model);
    EXPECT_TRUE(d.isAvailable());
    EXPECT_NE(d.timeline(), timeline);
    EXPECT_EQ(d.numFramesProcessed(), 0);
    d.reset();
    EXPECT_TRUE(d.timeline()->speakers().empty());
}

}  // namespace
}  // namespace vocalith
