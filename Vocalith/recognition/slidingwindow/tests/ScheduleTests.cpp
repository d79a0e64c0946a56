// The window schedule in samples, seen in the stand-ins' front-end log, and the recognizer's
// lifecycle around it.

#include "RecognizerFixture.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using namespace vocalith::testing;
using platform::log::Type;
using testsupport::catchError;

TEST_F(Recognizer, ShortStreamIsDecodedOnlyByTheFlush) {
    const auto r = speech(162);  // 12.96 s
    auto m = started();
    feed(*m, first(r, 206400));  // 12.9 s
    EXPECT_TRUE(windowLengths().empty());
    const auto updates = m->transcriptionUpdates();
    const auto text = m->finish();
    // [0, 176,000) first, then the short last piece borrows a full chunk and left context: [0, 206,400).
    EXPECT_EQ(windowLengths(), (std::vector<std::int64_t>{paddedToFrames(176000), 206400}));
    EXPECT_EQ(m->processedChunks(), 2);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, 3), "w1 ");
    std::vector<SlidingWindowTranscriptionUpdate> seen;
    while (auto u = updates->tryPop()) seen.push_back(*u);
    ASSERT_EQ(seen.size(), 2u);
    // The last window starts at sample 0: its first token lies on frame 0 of the stream.
    ASSERT_FALSE(seen[1].tokenTimings.empty());
    EXPECT_EQ(logLines(Type::info, "Final transcription: ").size(), 1u);
}

TEST_F(Recognizer, WindowsComeWithTheBufferCompletingTheirRightContext) {
    const auto r = speech(300);  // 24 s
    auto m = started();
    feed(*m, first(r, 208000 - bufferSamples));
    EXPECT_TRUE(windowLengths().empty());
    feed(*m, std::span(r.samples).subspan(208000 - bufferSamples, bufferSamples));
    EXPECT_EQ(windowLengths(), std::vector<std::int64_t>{paddedToFrames(208000)});
    feed(*m, std::span(r.samples).subspan(208000, 384000 - 208000 - bufferSamples));
    EXPECT_EQ(windowLengths().size(), 1u);
    feed(*m, std::span(r.samples).subspan(384000 - bufferSamples, bufferSamples));
    EXPECT_EQ(windowLengths(), (std::vector<std::int64_t>{paddedToFrames(208000), 240000}));
    // Only the samples from the start of the last window on are held: [144,000, 384,000).
    EXPECT_EQ(m->bufferStartIndex(), 144000);
    EXPECT_EQ(m->bufferedSampleCount(), 240000);
}

TEST_F(Recognizer, ThirtySecondsEndWithAFullLastWindow) {
    const auto r = speech(375);  // 30 s
    auto m = started();
    const auto updates = m->transcriptionUpdates();
    feed(*m, r.samples);
    EXPECT_EQ(windowLengths().size(), 2u);
    m->finish();
    // Streaming: chunks at 0 and 176,000; flush: [272,000, 480,000) as the last window.
    EXPECT_EQ(windowLengths(), (std::vector<std::int64_t>{paddedToFrames(208000), 240000, 208000}));
    std::vector<SlidingWindowTranscriptionUpdate> seen;
    while (auto u = updates->tryPop()) seen.push_back(*u);
    ASSERT_EQ(seen.size(), 3u);
    // Each window's tokens sit on the stream's time line: its frames start at the window's start.
    const double starts[] = {0.0, 144000 / 16000.0, 272000 / 16000.0};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(seen[i].tokenTimings.empty()) << i;
        EXPECT_GE(seen[i].tokenTimings.front().startTime, starts[i] - 0.08) << i;
        EXPECT_EQ(seen[i].tokens().size(), seen[i].tokenIds.size());
    }
}

TEST_F(Recognizer, FrameAlignedWindowsKeepEveryTokenOnceOnItsFrame) {
    const auto r = speech(500);  // 40 s
    auto m = started(frameAligned());
    feed(*m, r.samples);
    m->finish();
    EXPECT_EQ(windowLengths().size(), 4u);
    std::vector<std::int64_t> expectedTokens, expectedFrames;
    for (const auto& t : r.expected) {
        expectedTokens.push_back(t.token);
        expectedFrames.push_back(t.timestamp);
    }
    EXPECT_EQ(m->accumulatedTokens(), expectedTokens);
    EXPECT_EQ(m->accumulatedTokenTimestamps(), expectedFrames);
}

TEST_F(Recognizer, AudioEndingAtTheNextChunkLeavesTheFlushNothing) {
    // 4 s chunks, 1 s left context, no right context: 8 s end exactly where a third chunk would begin.
    const SlidingWindowAsrConfig config(4.0, 1.0, 1.0, 0.0, 10.0, 0.85);
    const auto r = speech(100);
    auto m = started(config);
    feed(*m, r.samples);
    EXPECT_EQ(windowLengths(), (std::vector<std::int64_t>{64000, 80000}));
    m->finish();
    EXPECT_EQ(windowLengths().size(), 2u);
}

TEST_F(Recognizer, ACallersBufferIsCopiedAndMayBeReusedAtOnce) {
    const auto r = speech(200);
    auto m = started(frameAligned());
    {
        // One buffer, refilled for every call and then overwritten: the recognizer must hold
        // copies of what each call handed over.
        platform::media::PCMBuffer reused(platform::media::AudioFormat::standard(16000, 1), bufferSamples);
        reused.setFrameLength(bufferSamples);
        for (std::size_t at = 0; at < r.samples.size(); at += bufferSamples) {
            std::copy_n(r.samples.begin() + std::ptrdiff_t(at), bufferSamples, reused.floatChannelData(0));
            m->streamAudio(reused);
            std::fill_n(reused.floatChannelData(0), bufferSamples, 0.5f);
        }
    }
    m->finish();
    std::vector<std::int64_t> expected;
    for (const auto& t : r.expected) expected.push_back(t.token);
    EXPECT_EQ(m->accumulatedTokens(), expected);
}

TEST_F(Recognizer, FinishWithoutAStartReturnsNothing) {
    auto m = make();
    EXPECT_EQ(m->finish(), "");
    EXPECT_EQ(SlidingWindowAsrManager().finish(), "");
}

TEST_F(Recognizer, StartRefusesWhatCannotRun) {
    SlidingWindowAsrManager unloaded;
    const auto none = catchError<ASRError>([&] { unloaded.startStreaming(AudioSource::system); });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->errorCase(), ASRError::Case::notInitialized);
    EXPECT_EQ(unloaded.source(), AudioSource::microphone);

    auto tooLong = make(SlidingWindowAsrConfig::custom(11.5, 0.85));
    const auto invalid = catchError<SlidingWindowAsrError>([&] { tooLong->startStreaming(); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->errorCase(), SlidingWindowAsrError::Case::invalidConfiguration);
    EXPECT_FALSE(tooLong->isStreaming());
}

TEST_F(Recognizer, ASecondStartLeavesTheRunningStreamAlone) {
    const auto r = speech(300);
    auto m = started(frameAligned());
    EXPECT_EQ(logLines(Type::info, "Starting sliding-window ASR engine for source: microphone...").size(), 1u);
    const auto again = catchError<SlidingWindowAsrError>([&] { m->startStreaming(AudioSource::system); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->errorDescription(), "A stream already exists for source: microphone");
    EXPECT_EQ(m->source(), AudioSource::microphone);
    // All the audio still reaches the one stream.
    feed(*m, r.samples);
    m->finish();
    std::vector<std::int64_t> expected;
    for (const auto& t : r.expected) expected.push_back(t.token);
    EXPECT_EQ(m->accumulatedTokens(), expected);
}

TEST_F(Recognizer, AudioAfterTheStreamClosedIsDroppedWithOneWarning) {
    auto m = started();
    const auto r = speech(50);
    feed(*m, r.samples);
    m->finish();
    const auto chunks = m->processedChunks();
    for (int i = 0; i < 3; ++i) m->streamAudio(*monoBuffer(std::span(r.samples).first(320)));
    EXPECT_EQ(m->processedChunks(), chunks);
    EXPECT_EQ(logLines(Type::error, "Audio received after the stream was finished or cancelled").size(), 1u);

    auto c = started();
    c->cancel();
    c->streamAudio(*monoBuffer(std::span(r.samples).first(320)));
    c->streamAudio(*monoBuffer(std::span(r.samples).first(320)));
    EXPECT_EQ(logLines(Type::error, "Audio received after the stream was finished or cancelled").size(), 2u);
}

TEST_F(Recognizer, OtherFormatsAreConverted) {
    auto m = started();
    // 12 s of 48 kHz stereo in one buffer.
    const auto stereo = tonecoded::synthesizeAt({{1, 75}, {0, 75}}, 48000.0);
    auto big = std::make_shared<platform::media::PCMBuffer>(platform::media::AudioFormat::standard(48000, 2),
                                                            static_cast<std::uint32_t>(stereo.size()));
    std::copy(stereo.begin(), stereo.end(), big->floatChannelData(0));
    std::copy(stereo.begin(), stereo.end(), big->floatChannelData(1));
    big->setFrameLength(static_cast<std::uint32_t>(stereo.size()));
    m->streamAudio(big);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->handledBufferCount() == 1; }));
    EXPECT_EQ(m->bufferedSampleCount(), 192000);
    m->finish();
    EXPECT_EQ(m->accumulatedTokens().at(0), 1);
}

// The converter fails on a rate it cannot reach 16 kHz from (its output would not fit memory).
// Left out of the AddressSanitizer build, whose allocator stops the program on such a request.
TEST_F(Recognizer, ABufferThatFailsConversionIsLoggedAndTheStreamGoesOn) {
    const auto r = speech(175);
    auto m = started();
    auto odd = std::make_shared<platform::media::PCMBuffer>(
        platform::media::AudioFormat{1e-6, 1, platform::media::CommonFormat::pcmInt16, true}, 320);
    odd->setFrameLength(320);
    m->streamAudio(odd);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->handledBufferCount() == 1; }));
    feed(*m, r.samples);
    EXPECT_EQ(m->bufferedSampleCount(), 224000);
    EXPECT_EQ(logLines(Type::error, "Audio buffer processing error: Audio buffer processing failed: ").size(), 1u);
    EXPECT_EQ(logLines(Type::info, "Recovering from audio buffer error").size(), 1u);
    EXPECT_EQ(m->handledBufferCount(), 1 + 700);
    m->finish();
    EXPECT_EQ(m->accumulatedTokens().front(), 1);
}
