// Buffers from a capture thread while windows decode, and reset and cancel racing a window.

#include <future>

#include "RecognizerFixture.h"

using namespace vocalith;
using namespace vocalith::testing;

using SlidingWindowConcurrency = Recognizer;

// Three threads share one recognizer: this one feeds it, one polls its transcripts and tokens, and
// one takes its updates. The tokens must still equal the spoken ones, with none lost or repeated
// at a seam.
TEST_F(SlidingWindowConcurrency, CaptureThreadFeedsWhileWindowsDecodeAndReadersWatch) {
    const auto r = speech(500);
    auto m = started(frameAligned());
    const auto updates = m->transcriptionUpdates();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            (void)m->volatileTranscript();
            (void)m->confirmedTranscript();
            (void)m->accumulatedTokens();
        }
    });
    std::vector<SlidingWindowTranscriptionUpdate> seen;
    std::thread consumer([&] {
        while (auto u = updates->pop()) seen.push_back(*u);
    });
    feed(*m, r.samples);
    const auto text = m->finish();
    m->cancel();  // ends the update stream
    // The consumer loops until pop() returns nothing, so joining it before cancel() could wait
    // forever. The join also has to precede the read of seen, which has no lock.
    consumer.join();
    done = true;
    reader.join();
    EXPECT_EQ(seen.size(), 4u);
    std::vector<std::int64_t> expected;
    for (const auto& t : r.expected) expected.push_back(t.token);
    EXPECT_EQ(m->accumulatedTokens(), expected);
    EXPECT_FALSE(text.empty());
}

// Even rounds reset and then cancel, odd rounds only cancel, each while the capture thread is
// still handing over buffers.
TEST_F(SlidingWindowConcurrency, ResetAndCancelRaceAWindow) {
    const auto r = speech(400);
    for (int round = 0; round < 4; ++round) {
        auto m = started(frameAligned());
        const auto updates = m->transcriptionUpdates();
        std::thread capture([&] {
            for (std::size_t at = 0; at + bufferSamples <= r.samples.size(); at += bufferSamples)
                m->streamAudio(monoBuffer(std::span(r.samples).subspan(at, bufferSamples)));
        });
        // Wait for a window to be under way, then pull the stream from under it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return models.counters->encoderCalls.load() > 0; }));
        if (round % 2 == 0) m->reset();
        m->cancel();
        capture.join();
        // The two list sizes are compared only after the recognizer reports that it has stopped.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m->isStreaming(); }));
        // Whatever was committed forms one consistent stream.
        EXPECT_EQ(m->accumulatedTokens().size(), m->accumulatedTokenTimestamps().size());
        while (auto u = updates->tryPop()) EXPECT_EQ(u->tokenIds.size(), u->tokenTimings.size());
        // Cleared so that the next round waits for a window of its own instead of passing at once
        // on this round's count.
        models.counters->encoderCalls = 0;
    }
}
