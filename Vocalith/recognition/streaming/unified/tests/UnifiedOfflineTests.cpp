// The offline unified recognizer the whole road: 15 s windows overlapping by 2 s, each decoded
// from a fresh state, their tokens merged at the seams.

#include "UnifiedFixture.h"

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/registry/ModelNames.h"

using namespace vocalith;
using namespace vocalith::test;
using testkit::pcmBuffer;

namespace {

using UnifiedOffline = UnifiedTest;

// A recording longer than one window: the sentence, 10 s of silence, the sentence again, 6 s of
// silence; the second sentence lies across the first seam.
testkit::EouRecording longRecording() {
    // At 80 ms a count, as the 75 for 6 s shows, the tones after the long silence run from frame
    // 168 to 187. The second window starts at sample 207360, frame 162, and the first ends at
    // 239360, frame 187, so both windows hold these words whole and the merge must keep a single
    // copy of each.
    std::vector<tonecoded::Segment> segments{{0, 5}, {3, 4}, {0, 2}, {7, 3}, {12, 4}, {0, 6}, {5, 3}, {0, 3},
                                             {20, 5}, {2, 3}, {0, 120}, {0, 10}, {9, 4}, {0, 2}, {4, 3},
                                             {0, 3}, {11, 4}, {14, 3}, {0, 75}};
    return testkit::speakTones(segments);
}

}  // namespace

TEST_F(UnifiedOffline, OneWindowSpellsTheRecordingWithTimings) {
    auto m = offline();
    EXPECT_EQ(m->displayName(), "Parakeet Unified 0.6B (offline 15s batch)");
    const auto speech = sentence();
    const auto result = m->transcribeWithTimings(speech.samples);
    EXPECT_EQ(result.text, speech.text);
    ASSERT_EQ(result.tokenTimings.size(), speech.tokens.size());
    for (std::size_t i = 0; i < speech.tokens.size(); ++i) {
        EXPECT_EQ(result.tokenTimings[i].tokenId, speech.tokens[i]);
        // Start times are in seconds and the recording's in milliseconds, hence the factor of
        // 1000.
        EXPECT_NEAR(result.tokenTimings[i].startTime * 1000, double(speech.tokenTimesMs[i]), 1e-6);
    }
    EXPECT_EQ(m->transcribe(speech.samples), speech.text);
    EXPECT_EQ(m->transcribe(pcmBuffer(speech.samples)), speech.text);
    // One encoder run for each of the three transcriptions above, as the sentence fits in one
    // window.
    ASSERT_EQ(control().encoderLog().size(), 3u);
    // The sentence lasts about 4 s, yet the encoder is given the mel frames of a full 15 s: 240000
    // / 160 + 1 = 1501. The part that holds audio is told by melLength instead.
    EXPECT_EQ(control().encoderLog()[0].melFrames, 1501);
}

TEST_F(UnifiedOffline, WindowsAreMergedAtTheirSeams) {
    auto m = offline();
    const auto speech = longRecording();
    // Without audio past the first window's 239360 samples there would be no seam to test.
    ASSERT_GT(speech.samples.size(), 239360u);
    EXPECT_EQ(m->transcribe(speech.samples), speech.text);
    const auto log = control().encoderLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].melLength, 1496);  // 239,360 samples
    // The second window starts 32000 samples, or 2 s, before the first one ends: 239360 - 32000 =
    // 207360. It runs to the end of the recording, at 160 samples a mel frame.
    EXPECT_EQ(log[1].melLength, std::int64_t(speech.samples.size() - 207360) / 160);
}

TEST_F(UnifiedOffline, EmptyAudioNeedsNoModelButATokenizer) {
    auto m = offline();
    EXPECT_EQ(m->transcribe(std::vector<float>{}), "");
    EXPECT_EQ(control().encoderCalls.load(), 0);
    UnifiedAsrManager unloaded(std::nullopt);
    EXPECT_EQ(unloaded.mlConfiguration().computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    // Even empty audio throws here, so the check for loaded models comes ahead of the shortcut for
    // empty input.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { unloaded.transcribe(std::vector<float>{}); }, [&] { unloaded.transcribeWithTimings(std::vector<float>(5)); },
             [&] { unloaded.finish(); }}) {
        const auto e = catchError<ASRError>(call);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCase(), ASRError::Case::notInitialized);
    }
    m->cleanup();
    EXPECT_EQ(catchError<ASRError>([&] { m->transcribe(std::vector<float>(5)); })->errorCase(),
              ASRError::Case::notInitialized);
}

TEST_F(UnifiedOffline, TheLastTokenEndsWithTheAudio) {
    auto m = offline();
    // Token 3 at frame 25 (2.00 s) in 2.05 s of audio; token 30 is not in the vocabulary.
    emitAt({{10, 30}, {25, 3}});
    // The samples are silent because the joint rule picks tokens by frame index alone. At 16 kHz,
    // 32800 samples make 2.05 s; frame 25 would run to 2.08 s, so its end is cut to the audio's.
    const auto result = m->transcribeWithTimings(std::vector<float>(32800, 0.0f));
    EXPECT_EQ(result.text, "w3");
    ASSERT_EQ(result.tokenTimings.size(), 1u);
    EXPECT_NEAR(result.tokenTimings[0].startTime, 2.00, 1e-9);
    EXPECT_NEAR(result.tokenTimings[0].endTime, 2.05, 1e-9);
}

TEST_F(UnifiedOffline, TheStreamingInterfaceTranscribesAtFinish) {
    auto m = offline();
    const auto speech = sentence();
    std::vector<std::string> partials;
    m->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
    m->appendAudio(pcmBuffer(speech.samples));
    m->processBufferedAudio();
    EXPECT_EQ(m->getPartialTranscript(), "");
    EXPECT_EQ(control().encoderCalls.load(), 0);
    EXPECT_EQ(m->finish(), speech.text);
    EXPECT_EQ(m->getPartialTranscript(), speech.text);
    EXPECT_EQ(partials, std::vector<std::string>{speech.text});
    EXPECT_EQ(m->bufferedSampleCount(), 0);
    // The buffer was emptied: a second finish transcribes nothing.
    EXPECT_EQ(m->finish(), "");
    // The callback runs at each finish that succeeds, even when the transcript is empty.
    EXPECT_EQ(partials.size(), 2u);
    // A failing finish keeps the audio and the last transcript.
    m->appendAudio(pcmBuffer(speech.samples));
    // Calls are counted from zero, so the present count names the next call. The retry below has a
    // higher number and goes through, with no audio appended again.
    control().failEncoderAt = control().encoderCalls.load();
    EXPECT_ANY_THROW(m->finish());
    EXPECT_EQ(m->bufferedSampleCount(), std::int64_t(speech.samples.size()));
    EXPECT_EQ(m->finish(), speech.text);
    m->reset();
    EXPECT_EQ(m->getPartialTranscript(), "");
    EXPECT_EQ(m->bufferedSampleCount(), 0);
}

TEST_F(UnifiedOffline, AFailedLoadInstallsNothing) {
    const auto good = writeSet("good");
    const auto noJoint = writeSet("no-joint", omitting({std::string(ModelNames::ParakeetUnified::jointDecisionFile)}));
    UnifiedAsrManager m(platform::ml::MLModelConfiguration{});
    EXPECT_ANY_THROW(m.loadModelsFrom(noJoint));
    EXPECT_FALSE(m.isLoaded());
    // The audio is empty on purpose: a loaded recognizer would return an empty string instead of
    // throwing.
    EXPECT_EQ(catchError<ASRError>([&] { m.transcribe(std::vector<float>{}); })->errorCase(),
              ASRError::Case::notInitialized);
    m.loadModelsFrom(good);
    // Encoder and decoder load from the deaf folder, then its joint is missing.
    EXPECT_ANY_THROW(m.loadModelsFrom(writeDeafSet("deaf-no-joint", omitting({std::string(ModelNames::ParakeetUnified::jointDecisionFile)}))));
    const auto speech = sentence();
    // The deaf encoder or joint would give no words, so the full transcript shows that the failed
    // load did not swap in its encoder.
    EXPECT_EQ(m.transcribe(speech.samples), speech.text);
}

// Published and loaded by hand, since the fixture's helper builds the recognizer with the default
// precision.
TEST_F(UnifiedOffline, TheFp16VariantFetchesTheOfflineEncoder) {
    publish();
    UnifiedAsrManager m(platform::ml::MLModelConfiguration{}, UnifiedConfig::defaultConfig(), UnifiedEncoderPrecision::fp16);
    m.loadModels(root());
    EXPECT_TRUE(std::filesystem::exists(StreamingUnifiedAsrManager::modelFolder(root()) / "parakeet_unified_encoder.mlmodelc"));
    const auto speech = sentence();
    EXPECT_EQ(m.transcribe(speech.samples), speech.text);
}
