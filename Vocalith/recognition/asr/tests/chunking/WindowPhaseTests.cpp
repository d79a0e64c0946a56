// The window phase and the driver around it, on the tone-coded stand-in.

#include <gtest/gtest.h>

#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace tonecoded;

namespace {

// Each round is 8 frames, four of tone and four of silence, with ids cycling through 1 to 24 so
// that neighbours differ. A remainder under 8 frames is left out: 187 gives 23 tones in 184
// frames.
std::vector<Segment> busy(std::int64_t frames) {
    std::vector<Segment> s;
    for (std::int64_t f = 0, k = 0; f + 8 <= frames; f += 8, ++k) s.push_back({1 + k % 24, 4}), s.push_back({0, 4});
    return s;
}

}  // namespace

TEST(ParallelWindows, NeverMoreWindowsInFlightThanWorkers) {
    Models models;
    const auto recording = synthesize(busy(25 * 150));  // 10 windows and more
    ASRConfig config;
    config.parallelChunkConcurrency = 4;
    // Repair would decode gaps again after the window phase; switched off, it adds no model calls
    // to the ones counted here.
    config.seamGapRepair = false;
    auto manager = std::make_shared<AsrManager>(config, models.models);
    const auto n = std::int64_t(recording.samples.size());
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(recording.samples), n);
    const auto result = p.process(*manager, Clock::now(), {}, std::nullopt);
    EXPECT_EQ(result.tokenTimings->size(), recording.expected.size());
    // Only an upper bound is asked for, since how many windows really overlap depends on thread
    // scheduling.
    EXPECT_LE(models.counters->maxInFlight.load(), 4);
}

TEST(WindowPool, BuildsSharedWorkersOnlyWithModels) {
    Models models;
    auto manager = std::make_shared<AsrManager>(ASRConfig{}, models.models);
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(), 0);
    // Zero workers give no pool, so callers must test the pointer before using it.
    EXPECT_FALSE(p.makeWorkerPool(*manager, 0));
    EXPECT_EQ(p.makeWorkerPool(*manager, 1)->size(), 1u);
    const auto pool = p.makeWorkerPool(*manager, 3);
    ASSERT_EQ(pool->size(), 3u);
    // The first worker is the given manager itself; the further ones are separate managers that
    // share its loaded models, as the encoder comparison shows.
    EXPECT_EQ(&(*pool)[0], manager.get());
    EXPECT_EQ((*pool)[2].models()->encoder, models.models.encoder);
    platform::log::ScopedCapture capture;
    AsrManager bare;
    // A pool of one needs nothing but the manager, so it works even without models. Two workers
    // would need models to share, so no pool is returned, and the refusal leaves no log line.
    EXPECT_EQ(p.makeWorkerPool(bare, 1)->size(), 1u);
    EXPECT_FALSE(p.makeWorkerPool(bare, 2));
    EXPECT_TRUE(capture.sink().matching("worker pool").empty());
}

TEST(WindowPool, ProgressIsReportedAtLaunchAndNeverForTheLastWindow) {
    Models models(AsrModelVersion::v2);  // mel context: windows of 238,080, stride 206,080
    ASRConfig config;
    config.parallelChunkConcurrency = 1;
    auto manager = std::make_shared<AsrManager>(config, models.models);
    // The windows start at 0, 206,080 and 412,160. The first two end at 238,080 and 444,160; the
    // third reaches the end of the 450,000 samples and is the last.
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(std::vector<float>(450000, 0.0f)), 450000);
    std::vector<double> values;
    const auto result = p.process(*manager, Clock::now(), [&](double v) { values.push_back(v); }, std::nullopt);
    // Each value is the end of a launched window divided by the total length. The last window is
    // not reported, so this callback never sees 1.0.
    EXPECT_EQ(values, (std::vector<double>{238080.0 / 450000, 444160.0 / 450000}));
    EXPECT_TRUE(result.text.empty());
    // Silence still gives a timings list, just an empty one, so the optional can be dereferenced.
    EXPECT_TRUE(result.tokenTimings->empty());
    EXPECT_DOUBLE_EQ(result.duration, 450000.0 / 16000);
}

TEST(WindowPool, EmptyWindowIsNotDecoded) {
    Models models;
    AsrManager manager(ASRConfig{}, models.models);
    const ChunkProcessor p;
    // A task with no samples and index 3. Index and worker number must come back even though
    // nothing is decoded, so that the result can still be told apart from the others.
    ChunkProcessor::ChunkTask empty{{}, 0, 0, false, std::nullopt, 3};
    const auto r = p.transcribeChunk({2, 240000, std::nullopt}, empty, manager, 2);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.workerIndex, 2);
    EXPECT_TRUE(r.tokens.empty());
    EXPECT_EQ(models.counters->encoderCalls.load(), 0);
}

TEST(SeamGapRepair, SpeechMeasuresAndThreshold) {
    // Ten silent frames. Scaling a level of 0 would give a threshold of 0, so the fixed 0.008 is
    // expected instead.
    auto silent = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(std::vector<float>(12800, 0.0f)), 12800);
    EXPECT_EQ(silent.speechRmsThreshold(), 0.008f);
    std::vector<float> samples(10 * frame, 0.0f);
    // Seven of ten frames are loud. Their speech time is 7 x 0.08 = 0.56 s, and 0.3 x 0.5 = 0.15
    // is far above the cap of 0.008.
    std::fill(samples.begin(), samples.begin() + 7 * frame, 0.5f);
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(samples), 10 * frame);
    EXPECT_NEAR(p.speechSeconds(0, 10 * frame, 0.4f), 0.56, 1e-9);
    EXPECT_EQ(p.speechSeconds(0, 10 * frame, 0.5f), 0.0);  // equal to the threshold: not speech
    EXPECT_EQ(p.speechRmsThreshold(), 0.008f);               // capped
    // With a level of 0.01 the scaled value, 0.003, lies below the cap and is used as it is.
    std::fill(samples.begin(), samples.begin() + 7 * frame, 0.01f);
    const auto quiet = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(samples), 10 * frame);
    EXPECT_NEAR(quiet.speechRmsThreshold(), 0.003f, 1e-6f);  // 0.3 x the 75th percentile
}

TEST(SeamGapRepair, RepairDecodeGivesTheTokensStrictlyInsideTheGap) {
    const ChunkProcessor p;
    platform::log::ScopedCapture capture;
    WindowInferenceResult r;
    r.encoderSequenceLength = 40;
    r.hypothesis.ySequence = {1, 2, 3, 4, 5};
    // Frame 7 is the first one kept and 26 the last. Token 1 sits on the left edge, and token 5 at
    // 27 would reach the right edge at 28 with a length of one frame.
    r.hypothesis.timestamps = {6, 7, 15, 26, 27};  // the gap runs from frame 6 to 28
    r.hypothesis.tokenConfidences = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    // Durations the decoder did not give count as 0.
    EXPECT_EQ(p.tokensInsideGap(r, 6, 28),
              (std::vector<DecodedToken>{{2, 7, 0.6f, 0}, {3, 15, 0.7f, 0}, {4, 26, 0.8f, 0}}));
    // Given durations are passed through but do not decide. Token 4 would run from 26 to 30, past
    // the gap, and is still kept.
    r.hypothesis.tokenDurations = {1, 2, 3, 4, 1};
    EXPECT_EQ(p.tokensInsideGap(r, 6, 28),
              (std::vector<DecodedToken>{{2, 7, 0.6f, 2}, {3, 15, 0.7f, 3}, {4, 26, 0.8f, 4}}));
    EXPECT_TRUE(capture.entries().empty());

    // A decode whose arrays disagree is dropped whole, with a trace of it.
    r.hypothesis.tokenConfidences.pop_back();
    EXPECT_TRUE(p.tokensInsideGap(r, 6, 28).empty());
    // The message gives the gap in seconds: frame 6 is 0.48 s and frame 28 is 2.24 s.
    const auto warnings = capture.sink().matching(
        "Seam-gap repair: ignored a decode with misaligned token, timestamp and confidence arrays in 0.48s\u20132.24s gap");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].category, "ChunkProcessor");

    // No encoder frames: nothing, whatever the arrays hold.
    r.encoderSequenceLength = 0;
    EXPECT_TRUE(p.tokensInsideGap(r, 6, 28).empty());
    // The arrays are still misaligned, yet no second warning appears: the check for encoder frames
    // comes before the alignment check.
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(SeamGapRepair, AMissingWordInAGapWithSpeechIsDecodedAgain) {
    Models models;
    // A at frame 5, B (lost by the merge) at 13, C at 28: a gap of 22 frames holding 12 tone frames.
    const auto recording = synthesize({{0, 5}, {1, 3}, {0, 5}, {2, 10}, {0, 5}, {3, 3}, {0, 20}});
    AsrManager manager(ASRConfig{}, models.models);
    const auto n = std::int64_t(recording.samples.size());
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(recording.samples), n);
    const auto vocabulary = tonecoded::vocabulary();
    const auto boundary = *ChunkProcessor::punctuationTokenIds(vocabulary);
    // The middle token is left out to act as the one lost at a seam. The gap starts at frame 6,
    // one frame after A, so the last two tone frames of A count along with the ten of B.
    const std::vector<DecodedToken> merged{recording.expected[0], recording.expected[2]};
    platform::log::ScopedCapture capture;
    // The gap of 22 frames is 1.76 s, above the minimum of 1.5 s, and its tone is louder than
    // 0.008. The recovered token must return to its place between the other two, not at the end.
    EXPECT_EQ(p.repairSeamGaps(merged, manager, {2, 240000, std::nullopt}, &boundary, vocabulary, 1.5, 0.008f),
              recording.expected);
    EXPECT_FALSE(capture.sink().matching("Seam-gap repair: recovered 1 tokens in 0.48s\u20132.24s gap").empty());
    // A minimum of 1.9 s needs 23 frames: the gap is left alone.
    EXPECT_EQ(p.repairSeamGaps(merged, manager, {2, 240000, std::nullopt}, &boundary, vocabulary, 1.9, 0.008f), merged);
}

TEST(BatchEntryPoints, InputLimitsAndOnePassDecoding) {
    Models models;
    AsrManager t(ASRConfig{}, models.models);
    auto state = TdtDecoderState::make(2);
    try {
        // One decode attempt just under 0.3 s at 16 kHz. FAIL on the next line is needed because a
        // call that returned normally would otherwise pass unnoticed.
        t.transcribe(std::vector<float>(4799, 0.0f), state);
        FAIL();
    } catch (const ASRError& e) {
        EXPECT_EQ(e.errorCase(), ASRError::Case::invalidAudioData);
    }
    AsrManager bare;
    try {
        // Three seconds are long enough, so the error must come from the missing models and not
        // from the length.
        bare.transcribe(std::vector<float>(48000, 0.0f), state);
        FAIL();
    } catch (const ASRError& e) {
        EXPECT_EQ(e.errorCase(), ASRError::Case::notInitialized);
    }
    const auto shortOne = synthesize({{0, 2}, {5, 3}, {0, 2}});
    const auto r = t.transcribe(shortOne.samples, state);
    EXPECT_EQ(r.text, "w5");
    EXPECT_DOUBLE_EQ(r.duration, 7 * 0.08);
    // One window: no progress; one sample more: the chunk driver with a progress stream ending in 1.0.
    auto stream = t.transcriptionProgressStream();
    // The tones fill 184 frames, 235,520 samples; silence pads them to 240,000, which is exactly
    // one 15 s window.
    auto full = synthesize(busy(187));
    full.samples.resize(240000, 0.0f);
    t.transcribe(full.samples, state);
    // A token that is already stopped turns pop into a check that cannot hang: a waiting value is
    // still handed out, and an empty stream throws instead of blocking.
    std::stop_source drained;
    drained.request_stop();
    EXPECT_EQ(stream->pop(drained.get_token()), 0.0);  // the session's opening value, nothing after it
    // Shows that the one-window call neither added a value nor closed the stream, so the same
    // stream serves the longer call below.
    EXPECT_THROW(stream->pop(drained.get_token()), platform::CancellationError);
    // Sample 240,001 no longer fits one window. The chunked path must find the same number of
    // tokens.
    full.samples.push_back(0.0f);
    const auto chunked = t.transcribe(full.samples, state);
    EXPECT_EQ(chunked.tokenTimings->size(), full.expected.size());
    double last = -1;
    while (auto v = stream->pop()) last = *v;
    EXPECT_EQ(last, 1.0);
}

TEST(ParallelWindows, CancellationWhileWindowsAreInFlightEndsTheCall) {
    Models models;
    const auto recording = synthesize(busy(25 * 120));
    auto manager = std::make_shared<AsrManager>(ASRConfig{}, models.models);
    const auto n = std::int64_t(recording.samples.size());
    const auto p = ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(recording.samples), n);
    // The stop comes from inside the progress callback. Since progress is reported at launch,
    // windows are certain to have been started when it arrives.
    std::stop_source stop;
    int reports = 0;
    EXPECT_THROW(p.process(*manager, Clock::now(), [&](double) { if (++reports == 2) stop.request_stop(); },
                           std::nullopt, stop.get_token()),
                 platform::CancellationError);
    // The 240 s recording has many more than two windows, so a third report would mean that a
    // window was launched after the stop.
    EXPECT_EQ(reports, 2);  // nothing launched after the cancellation
}
