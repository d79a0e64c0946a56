// The streaming unified recognizer the whole road: stand-ins on the local hub, fetched, loaded,
// fed tone-coded speech through the real mel front end.

#include "UnifiedFixture.h"

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/registry/ModelNames.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace vocalith::test;
using testkit::feed;
using testkit::pcmBuffer;
namespace fs = std::filesystem;

namespace {

using StreamingUnified = UnifiedTest;

// Enough for the tests that script their tokens by frame, where only the number of samples
// matters.
std::vector<float> silence(std::size_t n) { return std::vector<float>(n, 0.0f); }

}  // namespace

// The same speech must give the same text and token times under each of the four presets, so the
// way audio is cut into windows may not show in the result.
TEST_F(StreamingUnified, EveryPresetSpellsTheRecording) {
    const auto speech = sentence();
    for (const auto& config : {UnifiedConfig::preset2080ms(), UnifiedConfig::preset1120ms(),
                               UnifiedConfig::preset320ms(), UnifiedConfig::preset640ms()}) {
        SCOPED_TRACE(config.contextSuffix());
        auto m = streaming(config);
        EXPECT_EQ(m->displayName(), "Parakeet Unified 0.6B (" + std::to_string(config.latencyMs()) + "ms)");
        std::vector<std::string> partials;
        m->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
        feed(*m, speech.samples);
        EXPECT_EQ(m->finish(), speech.text);
        ASSERT_FALSE(partials.empty());
        // The callback has to have seen the text that finish() returned, including what only the
        // last window decoded.
        EXPECT_EQ(partials.back(), speech.text);
        const auto timings = m->consumeTokenTimings();
        ASSERT_EQ(timings.size(), speech.tokens.size());
        for (std::size_t i = 0; i < timings.size(); ++i) {
            EXPECT_EQ(timings[i].tokenId, speech.tokens[i]);
            // Start times are in seconds and the fixture's are in milliseconds, hence the factor
            // 1000.
            EXPECT_NEAR(timings[i].startTime * 1000, double(speech.tokenTimesMs[i]), 1e-6);
        }
        // Memory stays bounded: one window before the consumed point at most.
        EXPECT_LE(m->bufferedSampleCount(), config.windowSamples() + config.chunkSamples() + config.rightSamples());
    }
}

TEST_F(StreamingUnified, TheFirstWindowDecodesItsChunkAndFinishDecodesTheRest) {
    auto m = streaming();
    emitAt({{5, 5}, {20, 20}, {30, 7}});
    // One sample short: the first window needs a chunk of 16,640 samples plus 16,640 of
    // look-ahead, 33,280 in all.
    m->appendAudio(pcmBuffer(silence(33279)));
    m->processBufferedAudio();
    EXPECT_EQ(control().encoderCalls.load(), 0);
    m->appendAudio(pcmBuffer(silence(1)));
    m->processBufferedAudio();
    ASSERT_EQ(control().encoderCalls.load(), 1);
    // 33,280 samples at 1,280 per encoder frame are 26 frames: 13 of chunk and 13 of look-ahead.
    EXPECT_EQ(control().encoderLog()[0].encoderLength, 26);
    // Frames 0 ..< 13 decoded; 20 lies in the look-ahead.
    EXPECT_EQ(m->getPartialTranscript(), "w5");
    EXPECT_EQ(m->windower().decodedFrames, 13);
    // 40,000 samples in all: the last window [0, 40,000) without look-ahead decodes frames 13 ..< 32.
    m->appendAudio(pcmBuffer(silence(40000 - 33280)));
    // The second window would end at 33,280 + 16,640 = 49,920 samples, beyond the 40,000 buffered,
    // so nothing runs until finish() declares the stream over.
    m->processBufferedAudio();
    EXPECT_EQ(control().encoderCalls.load(), 1);
    // Frame 20 was already encoded as look-ahead but not decoded, so its token appears here for
    // the first time, and only once.
    EXPECT_EQ(m->finish(), "w5 w20 w7");
    ASSERT_EQ(control().encoderCalls.load(), 2);
    // One mel frame per 160 samples: 40,000 / 160 = 250.
    EXPECT_EQ(control().encoderLog()[1].melLength, 250);
    // 40,000 / 1,280 is 31.25, and the partly filled last frame counts, which makes 32.
    EXPECT_EQ(m->windower().decodedFrames, 32);
    // Finished: nothing more is decoded until a reset.
    m->appendAudio(pcmBuffer(silence(50000)));
    // The audio would be enough for another window, but the windower hands out nothing once its
    // final flush has been emitted.
    m->processBufferedAudio();
    EXPECT_EQ(control().encoderCalls.load(), 2);
}

TEST_F(StreamingUnified, TokenTimingsAndTheirEnds) {
    auto m = streaming();
    // Two tokens on frames 10 and 11, two on frame 12 (the joint answers 3, then 4).
    control().setJointRule([](const float* frame, std::int64_t last) -> std::optional<std::int64_t> {
        const auto t = std::llround(frame[0]);
        if (t == 10 && last != 1) return 1;
        if (t == 11 && last != 2) return 2;
        if (t == 12 && last == 2) return 3;
        if (t == 12 && last == 3) return 25;
        return testkit::unifiedBlank;
    });
    m->appendAudio(pcmBuffer(silence(33280)));
    m->processBufferedAudio();
    EXPECT_EQ(m->getPartialTranscript(), "w1 w2 w3s");
    const auto timings = m->consumeTokenTimings();
    ASSERT_EQ(timings.size(), 4u);
    // Frame 10 at 80 ms per frame starts at 0.80 s, and the token ends where the one on frame 11
    // starts.
    EXPECT_EQ(timings[0], (TokenTiming{" w1", 1, 0.80, 0.88, 0.9f}));
    EXPECT_NEAR(timings[1].startTime, 0.88, 1e-9);
    EXPECT_NEAR(timings[1].endTime, 0.96, 1e-9);
    // Same frame: the first one's end is pulled back to its start.
    EXPECT_NEAR(timings[2].startTime, 0.96, 1e-9);
    EXPECT_NEAR(timings[2].endTime, 0.96, 1e-9);
    EXPECT_NEAR(timings[3].startTime, 0.96, 1e-9);
    // No token follows the last one, so it lasts a single frame: 0.96 + 0.08 = 1.04.
    EXPECT_NEAR(timings[3].endTime, 1.04, 1e-9);
    // Consuming hands the timings over and empties the list.
    EXPECT_TRUE(m->consumeTokenTimings().empty());
    // Words: the continuation joins its word.
    m->reset();
    m->appendAudio(pcmBuffer(silence(33280)));
    m->processBufferedAudio();
    const auto words = m->consumeWordTimings();
    // Four tokens make three words, since token 25 carries on the word that token 3 began.
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2].word, "w3s");
}

TEST_F(StreamingUnified, ResetAfterFinishStartsANewStreamAtZero) {
    auto m = streaming();
    const auto speech = sentence();
    feed(*m, speech.samples);
    EXPECT_EQ(m->finish(), speech.text);
    m->consumeTokenTimings();
    m->reset();
    EXPECT_EQ(m->getPartialTranscript(), "");
    // Equality covers the consumed position, the decoded frames and the final-flush flag. Had the
    // flag survived the reset, the windower would refuse every window of the new stream.
    EXPECT_EQ(m->windower(), UnifiedStreamingWindower(UnifiedConfig::preset2080ms()));
    feed(*m, speech.samples);
    EXPECT_EQ(m->finish(), speech.text);
    const auto timings = m->consumeTokenTimings();
    ASSERT_FALSE(timings.empty());
    // The second stream's times count from its own start and do not continue from the first.
    EXPECT_NEAR(timings[0].startTime * 1000, double(speech.tokenTimesMs[0]), 1e-6);
}

TEST_F(StreamingUnified, NotInitializedBeforeLoadingAndAfterCleanup) {
    // Without a configuration the recognizer picks its own, which the next two checks pin down.
    StreamingUnifiedAsrManager m(std::nullopt);
    EXPECT_EQ(m.mlConfiguration().computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(m.mlConfiguration().allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(catchError<ASRError>([&] { m.processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);
    EXPECT_EQ(catchError<ASRError>([&] { m.finish(); })->errorCase(), ASRError::Case::notInitialized);
    // Reading the transcript needs no models: before loading it is empty and does not throw.
    EXPECT_EQ(m.getPartialTranscript(), "");
    auto loaded = streaming();
    loaded->cleanup();
    EXPECT_FALSE(loaded->isLoaded());
    // cleanup() brings back the state before loading, down to the same error case.
    EXPECT_EQ(catchError<ASRError>([&] { loaded->processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);
}

TEST_F(StreamingUnified, MissingEncoderOutputsFailTheWindow) {
    for (const char* output : {"encoder", "encoder_length"}) {
        SCOPED_TRACE(output);
        // Each pass leaves out one of the two encoder outputs, and either gap must end in the same
        // error.
        const auto folder = writeSet(std::string("omit-") + output, omitting({}, {output}));
        StreamingUnifiedAsrManager m(platform::ml::MLModelConfiguration{});
        m.loadModelsFrom(folder);
        m.appendAudio(pcmBuffer(silence(33280)));
        const auto e = catchError<ASRError>([&] { m.processBufferedAudio(); });
        EXPECT_EQ(e->errorCase(), ASRError::Case::processingFailed);
        EXPECT_NE(std::string(e->what()).find("Unified encoder failed to produce output"), std::string::npos);
    }
}

// A failing window leaves the windower where it was: the retry decodes that audio, once.
TEST_F(StreamingUnified, AFailedWindowIsDecodedByTheRetry) {
    auto m = streaming();
    emitAt({{3, 3}, {8, 8}});
    // Only the first encoder call fails, so the retry goes through.
    control().failEncoderAt = 0;
    m->appendAudio(pcmBuffer(silence(33280)));
    EXPECT_ANY_THROW(m->processBufferedAudio());
    // Equal to a fresh windower: nothing is consumed, so the next call forms the same
    // 33,280-sample window. No audio is appended before that retry, so the samples must still be
    // buffered.
    EXPECT_EQ(m->windower(), UnifiedStreamingWindower(UnifiedConfig::preset2080ms()));
    m->processBufferedAudio();
    EXPECT_EQ(m->getPartialTranscript(), "w3 w8");
    // A decoding failure too: the decoder state, the text and the windower stay as they were.
    emitAt({{3, 3}, {8, 8}, {14, 14}, {20, 20}});
    // Counted from the joint calls already made, so the failure strikes once the second window's
    // decoding is under way, not at its start.
    control().failJointAt = control().jointCalls.load() + 2;
    m->appendAudio(pcmBuffer(silence(16640)));
    EXPECT_ANY_THROW(m->processBufferedAudio());
    EXPECT_EQ(m->getPartialTranscript(), "w3 w8");
    // Frame 13 is still the first frame to decode. Had it moved on despite the failure, the token
    // on frame 14 would be lost to the retry.
    EXPECT_EQ(m->windower().decodedFrames, 13);
    m->processBufferedAudio();
    EXPECT_EQ(m->finish(), "w3 w8 w14 w20");
    const auto timings = m->consumeTokenTimings();
    // Four timings for four tokens: the failed attempts left no duplicates behind.
    EXPECT_EQ(timings.size(), 4u);
}

// reset() or cleanup() while a window is being encoded: the window commits nothing.
TEST_F(StreamingUnified, AResetDuringAWindowWinsOverTheWindow) {
    auto m = streaming();
    emitAt({{3, 3}});
    // The hook fires while the encoder runs, so reset() has to complete in the middle of
    // processBufferedAudio, which must then notice that its stream is gone.
    control().setEncoderHook([&] { m->reset(); });
    m->appendAudio(pcmBuffer(silence(33280)));
    // Losing to a reset is not an error: the call returns normally and simply drops its result.
    m->processBufferedAudio();
    // Left in place, the hook would reset the next window as well.
    control().setEncoderHook({});
    EXPECT_EQ(m->getPartialTranscript(), "");
    EXPECT_TRUE(m->consumeTokenTimings().empty());
    EXPECT_EQ(m->windower(), UnifiedStreamingWindower(UnifiedConfig::preset2080ms()));
    // The samples of the abandoned window go too, so the new stream needs its own full 33,280
    // before it decodes.
    EXPECT_EQ(m->bufferedSampleCount(), 0);
    // The fresh stream decodes from the start.
    m->appendAudio(pcmBuffer(silence(33280)));
    m->processBufferedAudio();
    EXPECT_EQ(m->getPartialTranscript(), "w3");

    control().setEncoderHook([&] { m->cleanup(); });
    // One more chunk completes the second window at 49,920 samples, which sets the encoder and its
    // hook going again.
    m->appendAudio(pcmBuffer(silence(16640)));
    // Models vanishing during the window do not make this call throw; only the next one finds the
    // recognizer not initialized.
    m->processBufferedAudio();
    control().setEncoderHook({});
    EXPECT_EQ(m->getPartialTranscript(), "");
    EXPECT_EQ(catchError<ASRError>([&] { m->processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);
}

// A load failing part-way installs nothing: a first load leaves the recognizer unloaded, a later
// one keeps the earlier folder's whole set.
TEST_F(StreamingUnified, AFailedLoadInstallsNothing) {
    const auto good = writeSet("good");
    // The folders break at different points, one at a model and one at the vocabulary, so that a
    // load failing late is covered as well as one failing early.
    const auto noJoint = writeSet("no-joint", omitting({std::string(ModelNames::ParakeetUnified::jointDecisionFile)}));
    const auto noVocab = writeDeafSet("no-vocab", omitting({std::string(ModelNames::ParakeetUnified::vocab)}));
    StreamingUnifiedAsrManager m(platform::ml::MLModelConfiguration{});
    EXPECT_ANY_THROW(m.loadModelsFrom(noJoint));
    EXPECT_FALSE(m.isLoaded());
    EXPECT_EQ(catchError<ASRError>([&] { m.processBufferedAudio(); })->errorCase(), ASRError::Case::notInitialized);

    m.loadModelsFrom(good);
    EXPECT_ANY_THROW(m.loadModelsFrom(noVocab));
    platform::ml::MLModelConfiguration gpu;
    // Differs from the first load's compute units, so that a configuration installed ahead of the
    // models would show below.
    gpu.computeUnits = platform::ml::MLComputeUnits::cpuAndGPU;
    publish(omitting({std::string(ModelNames::ParakeetUnified::decoderFile)}));
    EXPECT_ANY_THROW(m.loadModels(root(), gpu));
    // Still the first set and configuration.
    EXPECT_EQ(m.mlConfiguration().computeUnits, platform::ml::MLComputeUnits::all);
    emitAt({{2, 2}});
    m.appendAudio(pcmBuffer(silence(33280)));
    m.processBufferedAudio();
    // Being loaded is not enough: the kept set must still decode.
    EXPECT_EQ(m.getPartialTranscript(), "w2");
}

TEST_F(StreamingUnified, AFailingInt8EncoderIsExplained) {
    // Both precisions find no encoder here, so both loads fail and only the logging can tell them
    // apart.
    const auto folder = writeSet("no-encoder", withoutStreamingEncoders());
    platform::log::ScopedCapture log;
    StreamingUnifiedAsrManager int8(platform::ml::MLModelConfiguration{});
    EXPECT_ANY_THROW(int8.loadModelsFrom(folder));
    StreamingUnifiedAsrManager fp16(platform::ml::MLModelConfiguration{}, UnifiedConfig::preset2080ms(),
                                    UnifiedEncoderPrecision::fp16);
    EXPECT_ANY_THROW(fp16.loadModelsFrom(folder));
    const std::string advice =
        "int8 unified encoder failed to load. On some A-series chips (A16 verified) it cannot build an execution plan "
        "on any compute unit even from an intact download \u2014 retry with encoderPrecision: .fp16. Underlying error: ";
    std::vector<std::string> errors;
    for (const auto& e : log.entries())
        if (e.category == "UnifiedStreaming" && e.type == platform::log::Type::error) errors.push_back(e.message);
    // One error for two failed loads: the fp16 recognizer must not be told to switch to the
    // precision it already uses.
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 tests for a prefix without searching the rest of the string.
    EXPECT_EQ(errors[0].rfind(advice, 0), 0u) << errors[0];
    // The message has to go on past the advice with the underlying error.
    EXPECT_GT(errors[0].size(), advice.size());
}

TEST_F(StreamingUnified, TheFp16VariantFetchesItsOwnEncoder) {
    publish();
    StreamingUnifiedAsrManager m(platform::ml::MLModelConfiguration{}, UnifiedConfig::preset640ms(),
                                 UnifiedEncoderPrecision::fp16);
    m.loadModels(root());
    const auto folder = StreamingUnifiedAsrManager::modelFolder(root());
    // The fp16 file carries no precision suffix; 70_7_1 comes from the 640 ms preset.
    EXPECT_TRUE(fs::exists(folder / "parakeet_unified_encoder_streaming_70_7_1.mlmodelc"));
    const auto speech = sentence();
    feed(m, speech.samples);
    EXPECT_EQ(m.finish(), speech.text);
}
