#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stop_token>

#include "SortformerFixtures.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

namespace vocalith {
namespace {

using Behaviour = testkit::SortformerStandIns::Behaviour;
constexpr int slots = SortformerConfig::numSpeakers;

// The end is clamped so that the last piece of a loop may come out shorter, but `from` must not
// lie past the end of `a`.
std::vector<float> slice(const std::vector<float>& a, std::size_t from, std::size_t to) {
    return {a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(std::min(to, a.size()))};
}

// Turns of every speaker as (slot, start s, end s), finalized ones, in time order.
std::vector<std::tuple<int, float, float>> turns(const DiarizerTimeline& timeline) {
    std::vector<std::tuple<int, float, float>> out;
    for (const auto& [slot, speaker] : timeline.speakers())
        for (const auto& s : speaker->finalizedSegments()) out.emplace_back(slot, s.startTime(), s.endTime());
    // The segments were gathered slot by slot, so they are reordered by start time; turns with the
    // same start have no fixed order among themselves.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
    return out;
}

TEST(SortformerDiarizerTest, ChunksAreCutOnceTheirRightContextIsThere) {
    test::SortformerStandIn standIn("first-chunk", Behaviour::index);
    auto d = standIn.diarizer();
    // A first chunk needs 6 core and 7 right-context frames, so 13 × 8 = 104 mel frames. Mel frame
    // 103 sits at sample 103 × 160 = 16480 and is ready 200 samples later, hence 16680. The next
    // chunk needs 6 × 8 × 160 = 7680 more.
    const auto audio = test::sortformerTestAudio(16680 + 7680);
    EXPECT_FALSE(d->process(slice(audio, 0, 16679), std::nullopt));
    auto first = d->process(slice(audio, 16679, 16680), std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->chunkResult.startFrame, 0);
    EXPECT_EQ(first->chunkResult.finalizedFrameCount, 6);
    EXPECT_EQ(first->chunkResult.tentativeFrameCount, 7);
    EXPECT_EQ(d->numFramesProcessed(), 6);
    EXPECT_FALSE(d->process());  // nothing new
    // One sample short of the second step, so a chunk cut too early would show here.
    EXPECT_FALSE(d->process(slice(audio, 16680, 16680 + 7679), std::nullopt));
    auto second = d->process(slice(audio, 16680 + 7679, audio.size()), std::nullopt);
    ASSERT_TRUE(second);
    // The second chunk starts at 6 and not at 13: the 7 tentative frames of the first are
    // predicted again, and 6 to 11 become final while 12 to 18 are tentative.
    EXPECT_EQ(second->chunkResult.startFrame, 6);
    EXPECT_EQ(second->chunkResult.finalizedFrameCount, 6);
    EXPECT_EQ(second->chunkResult.tentativeFrameCount, 7);
    EXPECT_EQ(d->timeline()->numFinalizedFrames(), 12);
    // Both cores, 6 + 6 frames, still fit in the FIFO of 40, so nothing has moved to the speaker
    // cache yet.
    EXPECT_EQ(d->state().fifoLength, 12);
    // 16000 samples a second over 160 samples per mel frame and 8 mel frames per output frame
    // gives 12.5.
    EXPECT_FLOAT_EQ(static_cast<float>(*d->modelFrameHz()), 12.5f);
    EXPECT_EQ(d->targetSampleRate(), 16000);
}

TEST(SortformerDiarizerTest, EveryFrameComesFromItsOwnEightMelFramesAndPiecesDoNotMatter) {
    test::SortformerStandIn standIn("index", Behaviour::index);
    const auto audio = test::sortformerTestAudio(16000 * 3 + 1234);
    AudioMelSpectrogram mel;
    const auto reference = mel.computeFlatTransposed(audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);

    auto whole = standIn.diarizer();
    whole->process(audio, std::nullopt);
    whole->finalizeSession();
    const auto predictions = whole->timeline()->finalizedPredictions();
    // Rounds up, because a last group of fewer than 8 mel frames still makes a frame: 309 mel
    // frames would give 316 / 8 = 39 frames.
    const int frames = (reference.melLength + 7) / 8;
    ASSERT_EQ(predictions.size(), static_cast<std::size_t>(frames) * slots);
    EXPECT_EQ(whole->numFramesProcessed(), frames);
    for (int k = 0; k < frames; ++k) {
        for (int band = 0; band < slots; ++band) {
            const int first = 8 * k;
            // The last group is averaged over the mel frames it really has. With 309 of them,
            // frame 38 starts at 304 and its mean is taken over 5, so zero padding counted into
            // the mean would fail here.
            const int count = std::min(8, reference.melLength - first);
            double mean = 0;
            for (int f = first; f < first + count; ++f) mean += reference.mel[static_cast<std::size_t>(f) * 128 + band];
            ASSERT_NEAR(predictions[static_cast<std::size_t>(k) * slots + band], mean / count, 1e-3) << k << " " << band;
        }
    }

    // Pieces of 160 samples, then random pieces: the same chunks, the same frames.
    auto small = standIn.diarizer();
    // addAudio only buffers, so the single process() below has to work through the whole backlog
    // of chunks in one call.
    for (std::size_t at = 0; at < audio.size(); at += 160) small->addAudio(slice(audio, at, at + 160));
    small->process();
    small->finalizeSession();
    EXPECT_EQ(small->timeline()->finalizedPredictions(), predictions);
    // A fixed seed keeps the piece sizes the same from run to run. Pieces of up to 9000 samples
    // can be longer than the 7680 of one step, so a call may complete no chunk, one or more.
    std::mt19937 random(5);
    auto pieces = standIn.diarizer();
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 9000)(random);
        pieces->process(slice(audio, at, at + n), std::nullopt);
        at += n;
    }
    pieces->finalizeSession();
    EXPECT_EQ(pieces->timeline()->finalizedPredictions(), predictions);
}

TEST(SortformerDiarizerTest, FinalizingAShortStreamPredictsEveryFrame) {
    test::SortformerStandIn standIn("finalize");
    // The voice behaviour is used here, so the timeline holds a real turn for slot 0 whose end can
    // be checked.
    auto d = standIn.diarizer();
    // One second: 101 mel frames, fewer than the 104 of a first chunk.
    EXPECT_FALSE(d->process(test::sortformerTurns({{0, 1.0}}), std::nullopt));
    const auto update = d->finalizeSession();
    ASSERT_TRUE(update);
    EXPECT_EQ(d->numFramesProcessed(), 13);  // ⌈101 / 8⌉
    EXPECT_EQ(d->timeline()->numFinalizedFrames(), 13);
    EXPECT_EQ(d->timeline()->numTentativeFrames(), 0);
    const auto t = turns(*d->timeline());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(std::get<0>(t[0]), 0);
    // The tolerance is one output frame, 1 / 12.5 = 0.08 s: 13 frames reach to 1.04 s although the
    // voice stops at 1.0 s.
    EXPECT_NEAR(std::get<2>(t[0]), 1.0f, 0.08f);
    EXPECT_FALSE(d->finalizeSession());  // the second time gives nothing
    EXPECT_EQ(d->numFramesProcessed(), 13);

    // Finalizing twice is harmless while a model is loaded, but after cleanup the same call throws
    // instead of returning nothing.
    d->cleanup();
    const auto error = testsupport::catchError<SortformerError>([&] { d->finalizeSession(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), SortformerError::Case::notInitialized);
}

TEST(SortformerDiarizerTest, AudioAfterTheEndIsDroppedWithOneWarningPerSession) {
    platform::log::ScopedCapture log;
    test::SortformerStandIn standIn("dropped");
    auto d = standIn.diarizer();
    d->addAudio(test::sortformerTurns({{0, 0.5}}));
    d->finalizeSession();
    // The frame count is taken after finalizing; the rejected audio below must not change it.
    const auto frames = d->timeline()->numFrames();
    for (int i = 0; i < 3; ++i) {
        d->addAudio(test::sortformerTurns({{1, 2.0}}));
        EXPECT_FALSE(d->process(test::sortformerTurns({{1, 2.0}}), std::nullopt));
    }
    EXPECT_EQ(d->timeline()->numFrames(), frames);
    const std::string warning = "Audio added after finalizeSession is ignored; call reset() to start a new session";
    // Six calls brought late audio, three through addAudio and three through process, yet one
    // warning is logged.
    EXPECT_EQ(log.sink().matching(warning).size(), 1u);
    d->reset();
    EXPECT_TRUE(d->isAvailable());
    // Two seconds are 32000 samples, more than the 16680 of a first chunk, so an update proves
    // that reset opened a new session.
    EXPECT_TRUE(d->process(test::sortformerTurns({{1, 2.0}}), std::nullopt));
    d->finalizeSession();
    d->addAudio(test::sortformerTurns({{1, 0.1}}));
    // The total is 2 because reset also rearmed the warning, and the second session has used its
    // own.
    EXPECT_EQ(log.sink().matching(warning).size(), 2u);
}

TEST(SortformerDiarizerTest, OtherSampleRatesAreConverted) {
    test::SortformerStandIn standIn("rates", Behaviour::index);
    const auto audio = test::sortformerTestAudio(48000 * 2, 3);
    // The converter is run by hand here, so that feeding its result at 16 kHz must match letting
    // the diarizer convert the same audio itself.
    const auto converted = AudioConverter(16000.0).resample(audio, 48000.0);
    auto a = standIn.diarizer();
    a->process(audio, 48000.0);
    a->finalizeSession();
    auto b = standIn.diarizer();
    b->process(converted, 16000.0);
    b->finalizeSession();
    EXPECT_EQ(a->timeline()->finalizedPredictions(), b->timeline()->finalizedPredictions());
    // The mel frame count is worked out from the converted length and then rounded up to groups of
    // 8. For 32000 samples: 32112 / 160 = 200, plus 1 is 201, and 208 / 8 = 26 frames.
    EXPECT_EQ(a->numFramesProcessed(), ((static_cast<int>(converted.size()) + 112) / 160 + 1 + 7) / 8);
    auto c = standIn.diarizer();
    // A session without a single sample finalizes to no update and no frames, even when a foreign
    // sample rate was named.
    EXPECT_FALSE(c->process(std::vector<float>{}, 44100.0));
    EXPECT_FALSE(c->finalizeSession());
    EXPECT_EQ(c->numFramesProcessed(), 0);
}

TEST(SortformerDiarizerTest, AMismatchedModelIsReportedAndInstalled) {
    platform::log::ScopedCapture log;
    test::SortformerStandIn standIn("mismatch");
    // The metadata has to be set before diarizer(), which writes the bundle and loads it. Only
    // chunk_len differs from the diarizer's config, 340 against 6.
    standIn.standIns.metadata = std::map<std::string, std::string>{
        {"chunk_len", "340"}, {"chunk_left_context", "1"}, {"chunk_right_context", "7"}, {"fifo_len", "40"},
        {"spkcache_len", "188"}};
    auto d = standIn.diarizer();
    // A mismatch is logged as an error but does not stop the model from being installed.
    EXPECT_TRUE(d->isAvailable());
    const auto lines = log.sink().matching("Sortformer config mismatch");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, platform::log::Type::error);
    EXPECT_EQ(lines[0].message,
              "Sortformer config mismatch \u2014 diarizer config does not match the loaded model. This produces incorrect "
              "and much slower diarization: diarizer(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=40, spkcacheLen=188) vs "
              "model(chunkLen=340, leftCtx=1, rightCtx=7, fifoLen=40, spkcacheLen=188). Construct SortformerDiarizer "
              "with the SortformerConfig matching the model variant.");
    test::SortformerStandIn matching("matching");
    matching.diarizer();
    EXPECT_EQ(log.sink().matching("Sortformer config mismatch").size(), 1u);
}

TEST(SortformerDiarizerTest, ResetKeepsTheModelCleanupDropsIt) {
    test::SortformerStandIn standIn("reset");
    SortformerDiarizer bare;
    EXPECT_FALSE(bare.isAvailable());
    bare.addAudio(test::sortformerTurns({{0, 2.0}}));  // buffered without a model
    const auto error = testsupport::catchError<SortformerError>([&] { bare.process(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Sortformer diarizer not initialized. Call initialize() first.");

    auto d = standIn.diarizer();
    d->process(test::sortformerTurns({{0, 2.0}}), std::nullopt);
    EXPECT_FALSE(d->timeline()->speakers().empty());
    d->reset();
    EXPECT_TRUE(d->isAvailable());
    EXPECT_TRUE(d->timeline()->speakers().empty());
    EXPECT_EQ(d->numFramesProcessed(), 0);
    // After reset the state equals a newly built one, so no FIFO, cache or silence mean carries
    // over into the next session.
    EXPECT_EQ(d->state(), SortformerStreamingState(SortformerConfig::fastV2_1));
    // Held across cleanup to compare identity: a caller that kept the timeline still looks at the
    // one the diarizer uses.
    const auto timeline = d->timeline();
    d->cleanup();
    EXPECT_FALSE(d->isAvailable());
    EXPECT_EQ(d->timeline(), timeline);  // reset, never replaced
    EXPECT_TRUE(d->state().meanSilenceEmbedding.empty());
}

TEST(SortformerDiarizerTest, AFailedChunkIsRunAgainAndTheTimelineKeepsStep) {
    const auto audio = test::sortformerTurns({{0, 2.0}, {1, 2.0}, {-1, 0.5}, {2, 1.5}});
    test::SortformerStandIn clean("clean-run", Behaviour::index);
    auto reference = clean.diarizer();
    reference->process(audio, std::nullopt);
    reference->finalizeSession();

    // The audio lasts 6 s, 96000 samples, which holds 1 + (96000 − 16680) / 7680 = 11 chunks, so
    // even failure at call 9 falls inside process. Calls count from 0: with 9, nine chunks have
    // run and 54 frames are final.
    for (const int failAt : {0, 3, 9}) {
        test::SortformerStandIn failing("fail-" + std::to_string(failAt), Behaviour::index);
        failing.standIns.failAtCall = failAt;
        auto d = failing.diarizer();
        EXPECT_ANY_THROW(d->process(audio, std::nullopt)) << failAt;
        // The chunks that ran are in the timeline and counted once it holds them.
        EXPECT_EQ(d->numFramesProcessed(), 6 * failAt);
        EXPECT_EQ(d->timeline()->numFinalizedFrames(), 6 * failAt);
        // No new audio is passed. The failed chunk must still be buffered and the state untouched
        // by it, or the predictions would differ from the reference.
        d->process();
        d->finalizeSession();
        EXPECT_EQ(d->timeline()->finalizedPredictions(), reference->timeline()->finalizedPredictions()) << failAt;
        EXPECT_EQ(d->numFramesProcessed(), reference->numFramesProcessed());
    }

    // A cancelled pass: nothing runs, nothing is lost.
    test::SortformerStandIn cancelled("cancelled", Behaviour::index);
    auto d = cancelled.diarizer();
    std::stop_source stop;
    stop.request_stop();
    // The samples are taken in before the cancellation is thrown; the last call of this test
    // relies on them being there.
    EXPECT_THROW(d->process(audio, std::nullopt, stop.get_token()), platform::CancellationError);
    EXPECT_EQ(d->numFramesProcessed(), 0);
    EXPECT_THROW(d->finalizeSession(stop.get_token()), platform::CancellationError);
    // A cancelled finalize leaves the session open, so this one runs all the pending chunks and
    // closes it.
    d->finalizeSession();
    EXPECT_EQ(d->timeline()->finalizedPredictions(), reference->timeline()->finalizedPredictions());
}

TEST(SortformerDiarizerTest, VoicesTakingTurnsKeepTheirSlots) {
    test::SortformerStandIn standIn("turns");
    auto d = standIn.diarizer();
    const std::vector<std::pair<int, double>> script{{0, 3.0}, {1, 2.5}, {-1, 1.0}, {0, 2.0}, {2, 3.0}, {1, 2.3}};
    const auto audio = test::sortformerTurns(script);
    std::mt19937 random(11);
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(100, 12000)(random);
        d->process(slice(audio, at, at + n), std::nullopt);
        at += n;
    }
    d->finalizeSession();
    std::vector<std::tuple<int, float, float>> expected;
    double t = 0;
    for (const auto& [slot, seconds] : script) {
        // Silence adds no expected turn but moves the clock on. The script gives 0–3, 3–5.5,
        // 6.5–8.5, 8.5–11.5 and 11.5–13.8 s, five turns.
        if (slot >= 0) expected.emplace_back(slot, static_cast<float>(t), static_cast<float>(t + seconds));
        t += seconds;
    }
    const auto got = turns(*d->timeline());
    // The equal count also rules out a turn split in two or a voice given a second slot when it
    // returns.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::get<0>(got[i]), std::get<0>(expected[i])) << i;
        EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(expected[i]), 0.5) << i;
        EXPECT_NEAR(std::get<2>(got[i]), std::get<2>(expected[i]), 0.5) << i;
    }
    // The last turn reaches the end of the recording.
    EXPECT_NEAR(std::get<2>(got.back()), static_cast<float>(t), 0.1);
}

}  // namespace
}  // namespace vocalith
