// Update streams, reset, failures, confirmation and the mends around them.

#include <algorithm>
#include <future>

#include "RecognizerFixture.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using namespace vocalith::testing;
using platform::log::Type;
using testsupport::catchError;

namespace {

// Holds the encoder's first call until released, and says when it has begun.
struct Gate {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> once{false};
    void install(tonecoded::Models& models) {
        models.setEncoderHook([this](std::int64_t) {
            if (once.exchange(true)) return;
            entered.set_value();
            released.wait();
        });
    }
};

}  // namespace

TEST_F(Recognizer, OnlyTheNewestUpdateStreamReceivesAndAReplacedOneEnds) {
    const auto r = speech(500);
    auto m = started(frameAligned());
    const auto a = m->transcriptionUpdates();
    const auto b = m->transcriptionUpdates();
    // The replaced stream ends: its reader is not left waiting.
    EXPECT_TRUE(a->isClosed());
    EXPECT_EQ(a->pop(), std::nullopt);
    feed(*m, first(r, 160000 + 30720 + 32000));  // the first window
    EXPECT_EQ(drain(*b).size(), 1u);
    // The first stream's end does not clear the live one.
    a->close();
    feed(*m, std::span(r.samples).subspan(222720, 163840));
    EXPECT_EQ(drain(*b).size(), 1u);
    // The live stream's consumer stops: later updates go nowhere until a new stream is read.
    b->close();
    feed(*m, std::span(r.samples).subspan(222720 + 163840, 163840));
    EXPECT_TRUE(drain(*b).empty());
    const auto c = m->transcriptionUpdates();
    feed(*m, std::span(r.samples).subspan(222720 + 2 * 163840, 80000));
    m->finish();
    EXPECT_EQ(drain(*c).size(), 1u);  // the flush's window
    // Cancel ends the stored stream.
    m->cancel();
    EXPECT_TRUE(c->isClosed());
}

TEST_F(Recognizer, UpdatesCarryTheWindowsTokensWithoutTermListsWhenNotBoosting) {
    const auto r = speech(200);
    auto m = started(frameAligned());
    const auto updates = m->transcriptionUpdates();
    feed(*m, r.samples);
    m->finish();
    const auto seen = drain(*updates);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& u : seen) {
        EXPECT_FALSE(u.ctcDetectedTerms || u.ctcAppliedTerms);
        EXPECT_EQ(u.tokenIds.size(), u.tokenTimings.size());
        EXPECT_FLOAT_EQ(u.confidence, 0.9f);
    }
    EXPECT_EQ(seen[0].text, "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13");  // 153 frames
    EXPECT_EQ(seen[0].tokens().front(), " w1");
}

TEST_F(Recognizer, ResetStartsAFreshTimeLineOnTheRunningTask) {
    const auto r = speech(200);
    auto m = started();
    const auto updates = m->transcriptionUpdates();
    feed(*m, first(r, 208000));
    ASSERT_EQ(m->processedChunks(), 1);
    m->reset();
    EXPECT_TRUE(m->accumulatedTokens().empty());
    EXPECT_EQ(m->volatileTranscript(), "");
    EXPECT_EQ(m->processedChunks(), 0);
    EXPECT_EQ(logLines(Type::info, "SlidingWindowAsrManager reset for source: microphone").size(), 1u);
    // The same 13 s again: a first window from sample 0 of the new time line.
    feed(*m, first(r, 208000));
    EXPECT_EQ(windowLengths(), (std::vector<std::int64_t>{paddedToFrames(208000), paddedToFrames(208000)}));
    const auto seen = drain(*updates);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].tokenTimings, seen[0].tokenTimings);
    EXPECT_EQ(m->accumulatedTokens(), seen[1].tokenIds);
    EXPECT_EQ(m->processedChunks(), 1);
}

TEST_F(Recognizer, AFailedWindowIsCountedLoggedAndGetsAFreshDecoderState) {
    const auto r = speech(400);
    models.setEncoderHook([](std::int64_t call) {
        if (call == 1) throw std::runtime_error("encoder stalled");
    });
    auto m = started(frameAligned());
    const auto updates = m->transcriptionUpdates();
    feed(*m, first(r, 222720));
    const auto before = m->decoderState();
    ASSERT_TRUE(before);
    const auto tokens = m->accumulatedTokens();
    feed(*m, std::span(r.samples).subspan(222720, 163840));  // the second window fails
    EXPECT_EQ(m->failedWindowCount(), 1);
    EXPECT_EQ(m->processedChunks(), 1);
    EXPECT_EQ(m->accumulatedTokens(), tokens);
    EXPECT_EQ(drain(*updates).size(), 1u);  // nothing published for the failure
    const auto failed = logLines(Type::error, "Model processing error (window failure #1): Model processing failed: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("encoder stalled"), std::string::npos);
    EXPECT_EQ(logLines(Type::info, "Successfully reset decoder state during error recovery").size(), 1u);
    const auto after = m->decoderState();
    ASSERT_TRUE(after);
    EXPECT_NE(after->hiddenState, before->hiddenState);
    EXPECT_FALSE(after->lastToken);
    for (std::int64_t i = 0; i < after->hiddenState->count(); ++i) ASSERT_EQ(after->hiddenState->value(i), 0.0);
    // One success and one failure: the text, and a warning with the count.
    const auto text = m->finish();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(logLines(Type::error, "1 window(s) failed during streaming; transcript may be missing segments").size(), 1u);
}

TEST_F(Recognizer, AllWindowsFailingThrowsTheLastError) {
    models.setEncoderHook([](std::int64_t call) { throw std::runtime_error("window " + std::to_string(call)); });
    auto m = started(frameAligned());
    feed(*m, speech(300).samples);
    const auto e = catchError<SlidingWindowAsrError>([&] { m->finish(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), SlidingWindowAsrError::Case::modelProcessingFailed);
    EXPECT_NE(e->errorDescription().find("window 2"), std::string::npos);
    EXPECT_EQ(logLines(Type::error, "All 3 window(s) failed to process; throwing last error instead of returning an "
                                    "empty transcript").size(),
              1u);
}

TEST_F(Recognizer, ConfirmationNeedsContextAndConfidence) {
    auto short5 = started();
    feed(*short5, speech(63).samples);
    short5->finish();
    const auto lines = logLines(Type::debug, "VOLATILE (");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("): insufficient context (5.0s) - updated volatile 'w1 w2 w3 w4 w5 w6'"), std::string::npos);
    EXPECT_EQ(short5->confirmedTranscript(), "");

    // 160,000 samples complete the first 8 s window at exactly 10.0 s of context, and a confidence
    // of exactly the threshold (one token) confirms.
    models.counters->tokenProbability = double(0.85f);
    auto m = started(SlidingWindowAsrConfig::custom(8, 0.85));
    const auto updates = m->transcriptionUpdates();
    feed(*m, tonecoded::synthesize({{3, 20}, {0, 105}}).samples);
    const auto seen = drain(*updates);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isConfirmed);
    EXPECT_EQ(seen[0].confidence, 0.85f);
    EXPECT_EQ(logLines(Type::debug, "CONFIRMED (0.85, 10.0s context): promoted to confirmed; new volatile '").size(), 1u);
    // Nothing was pending: the confirmed text stays empty and the window's text is pending.
    EXPECT_EQ(m->confirmedTranscript(), "");
    EXPECT_EQ(m->volatileTranscript(), seen[0].text);
}

// A reset, cancel or cleanup while a window waits for the batch recognizer: the window's tokens
// and text belong to the old stream and must not land in the new state.
TEST_F(Recognizer, AWindowOutlivedByResetCancelOrCleanupCommitsNothing) {
    const auto r = speech(200);
    for (const char* action : {"reset", "cancel", "cleanup"}) {
        SCOPED_TRACE(action);
        Gate gate;
        gate.install(models);
        auto m = started();
        const auto updates = m->transcriptionUpdates();
        for (std::size_t at = 0; at < 208000; at += bufferSamples)
            m->streamAudio(monoBuffer(std::span(r.samples).subspan(at, bufferSamples)));
        gate.entered.get_future().wait();
        const std::string a = action;
        if (a == "reset") m->reset();
        else if (a == "cancel") m->cancel();
        else m->cleanup();
        gate.release.set_value();
        if (a == "reset") {
            ASSERT_TRUE(testsupport::waitUntil([&] { return m->handledBufferCount() == 650; }));
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !m->isStreaming(); }));
        }
        EXPECT_TRUE(m->accumulatedTokens().empty());
        EXPECT_EQ(m->volatileTranscript(), "");
        EXPECT_EQ(m->processedChunks(), 0);
        EXPECT_EQ(m->failedWindowCount(), 0);
        EXPECT_TRUE(drain(*updates).empty());
        // Cancellation is silent.
        EXPECT_TRUE(logLines(Type::error, "Model processing error").empty());
        models.setEncoderHook({});
    }
}

TEST_F(Recognizer, AModelSetThatCannotLoadKeepsTheWorkingRecognizer) {
    auto m = make(frameAligned());
    const auto e = catchError<ASRError>([&] { m->loadModels(AsrModels{}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), ASRError::Case::modelLoadFailed);
    m->startStreaming();
    feed(*m, speech(200).samples);
    EXPECT_FALSE(m->finish().empty());
    EXPECT_EQ(m->failedWindowCount(), 0);
}

TEST_F(Recognizer, CleanupReleasesTheBatchRecognizer) {
    auto m = started();
    m->cleanup();
    EXPECT_EQ(logLines(Type::info, "SlidingWindowAsrManager resources cleaned up").size(), 1u);
    EXPECT_TRUE(catchError<ASRError>([&] { SlidingWindowAsrManager().startStreaming(); }));
    const auto again = catchError<ASRError>([&] { m->startStreaming(); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->errorCase(), ASRError::Case::notInitialized);
}

TEST_F(Recognizer, ALifecycleLogsItsLinesInOrder) {
    {
        auto m = make(SlidingWindowAsrConfig::custom(8, 0.85));
        m->startStreaming(AudioSource::system);
        feed(*m, speech(50).samples);
        const auto text = m->finish();
        m->cleanup();
        std::vector<std::string> info;
        for (const auto& e : log.entries())
            if (e.category == "SlidingWindowASR" && e.type == Type::info) info.push_back(e.message);
        const std::vector<std::string> expected{
            "Initialized SlidingWindowAsrManager with config: chunk=8.0s left=2.0s right=2.0s",
            "Loading SlidingWindowAsrManager with provided models",
            "SlidingWindowAsrManager loaded successfully",
            "Starting sliding-window ASR engine for source: system...",
            "Sliding-window ASR engine started successfully",
            "Recognition task started, waiting for audio...",
            "Finishing sliding-window ASR...",
            "Recognition task completed",
            "Final transcription: " + std::to_string(text.size()) + " characters",
            "SlidingWindowAsrManager cancelled",
            "SlidingWindowAsrManager resources cleaned up",
        };
        // The worker says it started while the caller says the engine did: those two lines come
        // from two threads, in either order.
        auto settleStart = [](std::vector<std::string> lines) {
            if (lines.size() > 5) std::sort(lines.begin() + 4, lines.begin() + 6);
            return lines;
        };
        EXPECT_EQ(settleStart(info), settleStart(expected));
    }
}
