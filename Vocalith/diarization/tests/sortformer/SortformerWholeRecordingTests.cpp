#include <gtest/gtest.h>

#include <fstream>
#include <stop_token>

#include "SortformerFixtures.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

namespace vocalith {
namespace {

using Behaviour = testkit::SortformerStandIns::Behaviour;
using Calls = std::vector<std::array<std::int64_t, 3>>;

// The callback keeps a reference to `calls`, so the vector must outlive the run. It appends, so a
// test that reuses the vector has to clear it first.
DiarizerProgressCallback recorder(Calls& calls) {
    return [&calls](std::int64_t done, std::int64_t total, std::int64_t chunks) { calls.push_back({done, total, chunks}); };
}

TEST(SortformerFeatureLoaderTest, CutsTheRecordingAsTheStreamDoes) {
    SortformerFeatureLoader empty(SortformerConfig::defaultConfig, {});
    EXPECT_EQ(empty.featLength, 0);
    EXPECT_FALSE(empty.next(true));

    SortformerFeatureLoader loader(SortformerConfig::defaultConfig, test::sortformerTestAudio(160000));
    // One feature frame per 160 samples, plus one: 160000 / 160 + 1 = 1001.
    EXPECT_EQ(loader.featLength, 1001);
    EXPECT_EQ(loader.featSeqLength, 1001);
    int chunks = 0;
    // Without the end flag a chunk comes out only when its core of 48 frames and the full right
    // context of 56 are there. The first has nothing to its left, so 48 + 56 = 104 frames; later
    // ones add 8 frames of left context, 112 in all.
    while (const auto chunk = loader.next()) {
        EXPECT_EQ(chunk->leftOffset, chunks == 0 ? 0 : 8);
        EXPECT_EQ(chunk->rightOffset, 56);
        EXPECT_EQ(chunk->chunkLength, chunks == 0 ? 104 : 112);
        ++chunks;
    }
    // Chunk 19 starts at frame 864 and reaches to 968. A twentieth would start at 912 = 19 * 48
    // and reach to 1016, past the 1001 frames there are, so the loop stops.
    EXPECT_EQ(chunks, 19);
    EXPECT_EQ(loader.startFeat, 912);
    // At the end: the remaining frames as cores, with the right context that exists.
    const auto last = loader.next(true);
    // The core takes frames 912 to 960, which leaves 1001 - 960 = 41 frames on the right.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->rightOffset, 41);
    EXPECT_EQ(last->chunkLength, 8 + 48 + 41);
    // The 41 frames that were right context a moment ago are now the core. It is shorter than 48
    // and nothing follows it.
    const auto tail = loader.next(true);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->rightOffset, 0);
    EXPECT_EQ(tail->chunkLength, 8 + 41);
    EXPECT_FALSE(loader.next(true));
}

TEST(SortformerWholeRecordingTest, TenSecondsWithAndWithoutFinalizing) {
    test::SortformerStandIn standIn("ten-seconds");
    auto d = standIn.diarizer();
    const auto audio = test::sortformerTurns({{0, 4.0}, {1, 6.0}});
    Calls calls;
    // With finalizing off, only chunks with their full right context run, so these 160000 samples
    // give the same 19 chunks as in the loader test.
    const auto timeline = d->processComplete(audio, std::nullopt, std::nullopt, false, recorder(calls));
    EXPECT_EQ(timeline, d->timeline());
    ASSERT_EQ(calls.size(), 19u);
    // A chunk moves on by 48 feature frames of 160 samples, hence 7680 samples per report.
    for (std::size_t c = 0; c < calls.size(); ++c)
        EXPECT_EQ(calls[c], (std::array<std::int64_t, 3>{7680 * static_cast<std::int64_t>(c + 1), 160000,
                                                         static_cast<std::int64_t>(c + 1)}));
    // Eight feature frames make one output frame. Each core gives 48 / 8 = 6 final frames, 19 * 6
    // = 114, and the right context of the last chunk gives 56 / 8 = 7 tentative ones.
    EXPECT_EQ(timeline->numFinalizedFrames(), 114);
    EXPECT_EQ(timeline->numTentativeFrames(), 7);
    EXPECT_EQ(d->numFramesProcessed(), 114);  // final frames only

    // Finalizing afterwards runs the chunks the recording's end left and counts them once.
    const auto update = d->finalizeSession();
    ASSERT_TRUE(update);
    // The twentieth chunk adds 6 frames, and the last 41 feature frames round up to 6 more: 114 +
    // 6 + 6 = 126.
    EXPECT_EQ(d->numFramesProcessed(), 126);  // ⌈1001 / 8⌉
    EXPECT_EQ(timeline->numFinalizedFrames(), 126);
    const auto afterwards = timeline->finalizedPredictions();

    calls.clear();
    // The diarizer is used again without a reset. A count of 126 rather than 252 shows that a
    // whole-recording run starts over.
    d->processComplete(audio, std::nullopt, std::nullopt, true, recorder(calls));
    // The two end chunks report as well this time. Twenty chunks are 20 * 7680 = 153600 samples,
    // but 21 would be 161280, more than the recording has.
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_EQ(calls[19], (std::array<std::int64_t, 3>{153600, 160000, 20}));
    EXPECT_EQ(calls[20], (std::array<std::int64_t, 3>{160000, 160000, 21}));  // capped at the total
    EXPECT_EQ(d->numFramesProcessed(), 126);
    EXPECT_EQ(timeline->numTentativeFrames(), 0);
    EXPECT_EQ(timeline->finalizedPredictions(), afterwards);
    // The run above has already finalized the session, so there is nothing left to return and the
    // frame count must not move.
    EXPECT_FALSE(d->finalizeSession());
    EXPECT_EQ(d->numFramesProcessed(), 126);

    calls.clear();
    // An empty recording is accepted: no chunk runs and no progress is reported, yet the earlier
    // result is cleared.
    d->processComplete(std::vector<float>{}, std::nullopt, std::nullopt, true, recorder(calls));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(d->numFramesProcessed(), 0);
    EXPECT_FALSE(d->timeline()->hasSegments());
}

TEST(SortformerWholeRecordingTest, EqualsStreamingThenFinalizing) {
    test::SortformerStandIn standIn("equals-streaming", Behaviour::index);
    // 112321 samples are a multiple neither of the 3000-sample pieces nor of the 7680-sample chunk
    // step. Pieces therefore straddle chunk borders, and the last one holds only 1321 samples;
    // `std::min` keeps its end inside the vector.
    const auto audio = test::sortformerTestAudio(16000 * 7 + 321, 9);
    auto streamed = standIn.diarizer();
    for (std::size_t at = 0; at < audio.size(); at += 3000)
        streamed->process(std::vector<float>(audio.begin() + static_cast<std::ptrdiff_t>(at),
                                             audio.begin() + static_cast<std::ptrdiff_t>(std::min(at + 3000, audio.size()))),
                          std::nullopt);
    streamed->finalizeSession();
    auto whole = standIn.diarizer();
    whole->processComplete(audio, std::nullopt, std::nullopt, true, {});
    const auto a = streamed->timeline()->finalizedPredictions();
    const auto b = whole->timeline()->finalizedPredictions();
    // The loop indexes both results by the length of `a`, so unequal sizes have to stop the test
    // first.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4) << i;
    EXPECT_EQ(streamed->numFramesProcessed(), whole->numFramesProcessed());

    // A 48 kHz file gives what the same audio at 16 kHz gives.
    const auto high = AudioConverter(48000.0).resample(audio, 16000.0);
    const auto wav = AudioWAV::data(high, 48000.0, false);
    const auto file = standIn.dir / "high.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    const auto fromFile = whole->processComplete(file, std::nullopt, true, {})->finalizedPredictions();
    // The samples to compare with are read from the same file, not taken from `audio`. Both sides
    // then carry the same losses from the trip through 48 kHz, and exact equality can be asked
    // for.
    const auto samples = AudioConverter(16000.0).resampleAudioFile(file);
    const auto fromSamples = whole->processComplete(samples, std::nullopt, std::nullopt, true, {})->finalizedPredictions();
    EXPECT_EQ(fromFile, fromSamples);
}

TEST(SortformerWholeRecordingTest, AFailureLeavesTheChunksThatRanAndARepeatIsClean) {
    const auto audio = test::sortformerTurns({{0, 3.0}, {1, 3.0}});
    test::SortformerStandIn clean("whole-clean", Behaviour::index);
    auto reference = clean.diarizer();
    reference->processComplete(audio, std::nullopt, std::nullopt, true, {});
    test::SortformerStandIn failing("whole-fail", Behaviour::index);
    // Calls count from 0, so calls 0 to 3 succeed and the fifth throws. That leaves 4 chunks of 6
    // output frames, the 24 expected below.
    failing.standIns.failAtCall = 4;
    auto d = failing.diarizer();
    EXPECT_ANY_THROW(d->processComplete(audio, std::nullopt, std::nullopt, true, {}));
    EXPECT_EQ(d->numFramesProcessed(), 24);
    EXPECT_EQ(d->timeline()->numFinalizedFrames(), 24);
    // The 24 frames of the broken run must not end up in front of the new ones, so the result is
    // compared with that of a diarizer that never failed.
    d->processComplete(audio, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(d->timeline()->finalizedPredictions(), reference->timeline()->finalizedPredictions());

    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the run starts, so even a recording that would otherwise
    // succeed must end in the cancellation error.
    EXPECT_THROW(d->processComplete(audio, std::nullopt, std::nullopt, true, {}, stop.get_token()),
                 platform::CancellationError);
    // No model was ever given to this diarizer, and that must surface as the typed error.
    SortformerDiarizer bare;
    const auto error = testsupport::catchError<SortformerError>(
        [&] { bare.processComplete(audio, std::nullopt, std::nullopt, true, {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), SortformerError::Case::notInitialized);
}

TEST(SortformerEnrollmentTest, TooShortThenEnrolledWithItsMessages) {
    platform::log::ScopedCapture log;
    test::SortformerStandIn standIn("enrol");
    auto d = standIn.diarizer();
    // One second gives 16000 / 160 + 1 = 101 feature frames, fewer than the 104 of a first chunk.
    // At 10 ms each, 104 frames are the 1.04 seconds in the message.
    EXPECT_FALSE(d->enrollSpeaker(test::sortformerTurns({{1, 1.0}}), std::nullopt, "Ada", false));
    EXPECT_EQ(log.sink()
                  .matching("Failed to enroll speaker named 'Ada': not enough audio was provided. Please provide at least "
                            "1.04 seconds of speech.")
                  .size(),
              1u);
    // 17600 samples give 111 feature frames, enough for exactly one chunk. Its 6 output frames are
    // the `fifo=6` of the message.
    const auto speaker = d->enrollSpeaker(test::sortformerTurns({{1, 1.1}}), std::nullopt, "Ada", false);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->index(), 1);
    EXPECT_EQ(speaker->name(), "Ada");
    EXPECT_EQ(log.sink().matching("Enrolled speaker named 'Ada' with 17600 samples (1.1s), spkcache=0, fifo=6").size(), 1u);
    // Enrolment must not count as streamed time: the frame counter and the segments stay empty,
    // while the name and the model's memory remain.
    EXPECT_EQ(d->numFramesProcessed(), 0);
    EXPECT_FALSE(d->timeline()->hasSegments());
    EXPECT_EQ(d->state().fifoLength, 6);  // the enrolment's memory stays

    // The same voice again: refused without overwriting, renamed with it.
    EXPECT_FALSE(d->enrollSpeaker(test::sortformerTurns({{1, 1.5}}), std::nullopt, "Bea", false));
    EXPECT_EQ(log.sink()
                  .matching("Failed to enroll speaker named 'Bea': diarizer matched existing speaker 'Ada' at index 1 "
                            "and overwritingAssignedSpeakerName=false")
                  .size(),
              1u);
    EXPECT_EQ(d->timeline()->speakers().at(1)->name(), "Ada");
    const auto renamed = d->enrollSpeaker(test::sortformerTurns({{1, 1.5}}), std::nullopt, "Bea", true);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name(), "Bea");
    EXPECT_EQ(log.sink().matching("Newly-enrolled speaker named 'Bea' will overwrite the old one named Ada at index 1").size(), 1u);
    // Another voice lands in a free slot; without a name it is unnamed.
    const auto second = d->enrollSpeaker(test::sortformerTurns({{2, 1.5}}), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index(), 2);
    EXPECT_FALSE(second->name());
    EXPECT_EQ(log.sink().matching("Enrolled speaker (no name) with 24000 samples (1.5s)").size(), 1u);
    EXPECT_EQ(d->timeline()->speakers().size(), 2u);
    // Silence enrols nobody.
    EXPECT_FALSE(d->enrollSpeaker(test::sortformerTurns({{-1, 1.5}}), std::nullopt, "Cy", false));
    EXPECT_EQ(log.sink().matching("Failed to enroll speaker named 'Cy' because no speech detected").size(), 1u);
    // Empty input gets the message about missing speech, not the one about too little audio that
    // one second got above.
    EXPECT_FALSE(d->enrollSpeaker(std::vector<float>{}, std::nullopt, std::nullopt, false));
    EXPECT_EQ(log.sink().matching("Failed to enroll speaker (no name) because no speech detected").size(), 1u);
    EXPECT_EQ(d->timeline()->speakers().size(), 2u);

    // The stream brings the enrolled voice back: it is found in its named slot.
    d->process(test::sortformerTurns({{0, 2.0}, {1, 3.0}}), std::nullopt);
    d->finalizeSession();
    const auto named = d->timeline()->speakers().at(1);
    EXPECT_EQ(named->name(), "Bea");
    // `front()` needs a segment to exist. Voice 1 starts when the 2 seconds of voice 0 end.
    ASSERT_FALSE(named->finalizedSegments().empty());
    EXPECT_NEAR(named->finalizedSegments().front().startTime(), 2.0, 0.5);

    // Enrolling after streaming resets the timeline, with a warning.
    EXPECT_TRUE(d->timeline()->hasSegments());
    d->enrollSpeaker(test::sortformerTurns({{0, 1.5}}), std::nullopt, "Dee", false);
    // The log covers the whole test, so a count of 1 also shows that the earlier enrolments, made
    // while the timeline had no segments, gave no warning.
    EXPECT_EQ(log.sink().matching("Trying to enroll a speaker while timeline has segments; timeline will be reset").size(), 1u);
    EXPECT_FALSE(d->timeline()->hasSegments());
}

TEST(SortformerEnrollmentTest, WholeRecordingsKeepEnrolledSpeakersUntilSomethingWasStreamed) {
    test::SortformerStandIn standIn("enrol-keep");
    auto d = standIn.diarizer();
    ASSERT_TRUE(d->enrollSpeaker(test::sortformerTurns({{2, 1.5}}), std::nullopt, "Eve", false));
    const auto recording = test::sortformerTurns({{0, 2.0}, {2, 2.0}});
    // Nothing has been streamed since the enrolment, so the run keeps it: voice 2 speaks from
    // second 2 on and must land in the slot that carries Eve's name.
    d->processComplete(recording, std::nullopt, std::nullopt, true, {});
    ASSERT_TRUE(d->timeline()->speakers().contains(2));
    EXPECT_EQ(d->timeline()->speakers().at(2)->name(), "Eve");
    EXPECT_EQ(d->state().spkcacheLength + d->state().fifoLength > 0, true);

    d->reset();
    ASSERT_TRUE(d->enrollSpeaker(test::sortformerTurns({{2, 1.5}}), std::nullopt, "Eve", false));
    // This streamed piece is the one difference from the first half of the test. It is enough for
    // the next whole-recording run to start without the enrolled names.
    d->process(test::sortformerTurns({{0, 2.0}}), std::nullopt);
    d->processComplete(recording, std::nullopt, std::nullopt, true, {});
    for (const auto& [slot, speaker] : d->timeline()->speakers()) EXPECT_FALSE(speaker->name()) << slot;
}

TEST(SortformerEnrollmentTest, AFailedEnrolmentLeavesTheSpeakersItFound) {
    test::SortformerStandIn standIn("enrol-fail");
    // An enrolment of 1.5 seconds has 151 feature frames and so takes one model call, as a second
    // chunk would need 152. Call 0 enrols Fay, and call 1 fails while Gus is being enrolled.
    standIn.standIns.failAtCall = 1;
    auto d = standIn.diarizer();
    ASSERT_TRUE(d->enrollSpeaker(test::sortformerTurns({{0, 1.5}}), std::nullopt, "Fay", false));
    EXPECT_ANY_THROW(d->enrollSpeaker(test::sortformerTurns({{1, 1.5}}), std::nullopt, "Gus", false));
    const auto speakers = d->timeline()->speakers();
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(speakers.at(0)->name(), "Fay");
    EXPECT_FALSE(d->timeline()->hasSegments());
    // The failed attempt must leave no frames behind, or the stream that follows would start late.
    EXPECT_EQ(d->timeline()->numFrames(), 0);
    EXPECT_EQ(d->numFramesProcessed(), 0);
    // The next stream starts at frame 0.
    const auto update = d->process(test::sortformerTurns({{0, 2.0}}), std::nullopt);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.startFrame, 0);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(d->enrollSpeaker(test::sortformerTurns({{1, 1.5}}), std::nullopt, "Hal", false, stop.get_token()),
                 platform::CancellationError);
    // Cancelling works like failing here: Hal gets no slot and Fay keeps hers.
    EXPECT_EQ(d->timeline()->speakers().size(), 1u);
}

}  // namespace
}  // namespace vocalith
