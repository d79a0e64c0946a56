/*
 * Checks how AudioStream cuts written samples into chunks, stamps them with start times and hands
 * them over, either to a bound callback or to a caller that polls. Many tests write ramps whose
 * values equal their positions, so a chunk's contents reveal dropped, repeated or silent
 * stretches. Expected sizes are seconds times 16,000 samples. The earlier tests do their writing
 * on one thread, and the last two run several threads against one stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include "Vocalith/audio/AudioStream.h"
#include "platform/concurrency/ThreadPool.h"

using vocalith::AudioStream;
using vocalith::AudioStreamChunkingStrategy;
using vocalith::AudioStreamError;
using vocalith::AudioStreamStartupStrategy;
using Chunking = AudioStreamChunkingStrategy;
using Startup = AudioStreamStartupStrategy;

namespace {

// Sample i holds the value i, so every chunk shows which stretch of the stream it holds.
std::vector<float> ramp(long from, long count) {
    std::vector<float> v(static_cast<std::size_t>(count));
    // Counts in float, which is exact up to 2^24 (16,777,216). The longest ramp here ends below
    // 640,000, so neighbouring samples stay distinct.
    std::iota(v.begin(), v.end(), float(from));
    return v;
}

// Collects what a callback receives. Only the silent start test fills samples, where entry i
// belongs to chunks entry i.
struct Delivered {
    std::vector<std::pair<std::size_t, double>> chunks;  // size, start time
    std::vector<std::vector<float>> samples;
};

TEST(AudioStreamTest, SizesFromDurationsAndInvalidConfigurations) {
    AudioStream plain(1.0);
    EXPECT_EQ(plain.chunkSize(), 16000);
    EXPECT_EQ(plain.skipSize(), 16000);
    EXPECT_EQ(plain.overlapSize(), 0);
    EXPECT_EQ(plain.bufferCapacity(), 32000);
    // A skip of 0.25 s moves each 1 s chunk by 4,000 samples, so neighbours share 0.75 s, or
    // 12,000 samples.
    AudioStream overlapping(1.0, 0.25);
    EXPECT_DOUBLE_EQ(overlapping.chunkOverlap(), 0.75);
    EXPECT_EQ(overlapping.overlapSize(), 12000);

    // The bad values are a skip longer than the chunk, a zero skip, a zero duration and a capacity
    // shorter than one chunk. With a zero duration and no skip given, the duration error must be
    // the one reported.
    struct Case {
        double duration;
        std::optional<double> skip, capacity;
        AudioStreamError::Case error;
    } cases[] = {
        {1.0, 1.5, std::nullopt, AudioStreamError::Case::invalidChunkSkip},
        {1.0, 0.0, std::nullopt, AudioStreamError::Case::invalidChunkSkip},
        {0.0, std::nullopt, std::nullopt, AudioStreamError::Case::invalidChunkDuration},
        {1.0, std::nullopt, 0.5, AudioStreamError::Case::bufferTooSmall},
    };
    for (const auto& c : cases) {
        try {
            AudioStream(c.duration, c.skip, 0, Chunking::useFixedSkip, Startup::startSilent, 16000, c.capacity);
            // Reached only if the constructor accepts the bad configuration.
            ADD_FAILURE() << c.duration;
        } catch (const AudioStreamError& e) {
            EXPECT_EQ(e.errorCase(), c.error);
        }
    }
}

// The stream starts as if half a second of silence came before time 10.0. Half a chunk of real
// audio then completes the first chunk, which therefore starts at 9.5, before the stream's own
// start time.
TEST(AudioStreamTest, StartSilentWithOverlapDeliversTheFirstChunkAfterOneSkip) {
    AudioStream stream(1.0, 0.5, 10.0, Chunking::useFixedSkip, Startup::startSilent);
    Delivered got;
    stream.bind([&](std::vector<float> s, double t) {
        got.chunks.emplace_back(s.size(), t);
        got.samples.push_back(std::move(s));
    });
    // One sample short of the 8,000 sample skip, so nothing may be delivered yet. The next write
    // supplies just that sample.
    stream.write(ramp(1, 7999));
    EXPECT_TRUE(got.chunks.empty());
    stream.write(ramp(8000, 1));
    ASSERT_EQ(got.chunks.size(), 1u);
    EXPECT_DOUBLE_EQ(got.chunks[0].second, 9.5);
    EXPECT_EQ(got.samples[0][7999], 0.0f);  // the silent half
    EXPECT_EQ(got.samples[0][8000], 1.0f);
    // Two more skips in one write must give two separate callbacks, not one.
    stream.write(ramp(8001, 16000));
    ASSERT_EQ(got.chunks.size(), 3u);
    EXPECT_DOUBLE_EQ(got.chunks[1].second, 10.0);
    EXPECT_DOUBLE_EQ(got.chunks[2].second, 10.5);
    // Value 1 sits at 10.0 s, so the chunk starting 8,000 samples later, at 10.5 s, begins with
    // 8,001.
    EXPECT_EQ(got.samples[2][0], 8001.0f);
    for (auto [size, time] : got.chunks) EXPECT_EQ(size, 16000u);
}

// Each 4,000 sample skip delivers everything since the stream start until a full 16,000 samples
// are reached. From then on the size stays fixed and the start time moves on by 0.25 s.
TEST(AudioStreamTest, RampUpGrowsChunksFromTheStreamStart) {
    AudioStream stream(1.0, 0.25, 2.0, Chunking::useFixedSkip, Startup::rampUpChunkSize);
    Delivered got;
    stream.bind([&](std::vector<float> s, double t) { got.chunks.emplace_back(s.size(), t); });
    for (int i = 0; i < 5; ++i) stream.write(ramp(i * 4000, 4000));
    std::vector<std::pair<std::size_t, double>> expected{{4000, 2.0}, {8000, 2.0}, {12000, 2.0}, {16000, 2.0}, {16000, 2.25}};
    EXPECT_EQ(got.chunks, expected);
}

// 48,000 samples are written before the first poll. The newest chunk covers 32,000 to 47,999 and
// starts at 2.0 s; the older audio is skipped for good, so a second poll finds nothing.
TEST(AudioStreamTest, MostRecentReturnsOnlyTheNewestChunkWhenPolledLate) {
    AudioStream stream(1.0, std::nullopt, 0, Chunking::useMostRecent, Startup::waitForFullChunk);
    for (int i = 0; i < 3; ++i) stream.write(ramp(i * 16000, 16000));
    auto chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->chunk.front(), 32000.0f);
    EXPECT_EQ(chunk->chunk.back(), 47999.0f);
    EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 2.0);
    EXPECT_FALSE(stream.readChunkIfAvailable());
    EXPECT_FALSE(stream.hasNewChunk());
}

TEST(AudioStreamTest, TimeStampsInsertSilenceOrOverwriteTheNewestAudio) {
    struct Case {
        double atOffset;  // seconds after the natural end of the second write
        std::vector<std::pair<int, float>> expected;  // chunk index, value
    } cases[] = {
        // 1,600 zeros between the writes.
        {0.1, {{17599, 17599.0f}, {17600, 0.0f}, {19199, 0.0f}, {19200, 100.0f}}},
        // The second write overwrites the newest 1,600 samples of the first.
        {-0.1, {{15999, 15999.0f}, {16000, 100.0f}, {17600, 1700.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atOffset);
        // A 2 s chunk holds 32,000 samples, enough to show the join between the writes in a single
        // read in both cases.
        AudioStream stream(2.0, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk);
        stream.write(ramp(0, 17600));
        // The time marks the end of the write. Two writes of 17,600 samples end naturally at 2.2
        // s. An end of 2.3 s is sample 36,800, so the second write begins at 19,200; an end of 2.1
        // s makes it begin at 16,000.
        stream.write(ramp(100, 17600), 2.2 + c.atOffset);
        auto chunk = stream.readChunkIfAvailable();
        ASSERT_TRUE(chunk);
        for (auto [index, value] : c.expected) EXPECT_EQ(chunk->chunk[index], value) << index;
    }
}

TEST(AudioStreamTest, AFullBufferDropsTheOldestAudioAndChunkTimesFollow) {
    AudioStream stream(1.0, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk);
    stream.write(ramp(0, 40000));  // capacity 32,000: the first 8,000 are gone
    auto chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->chunk.front(), 8000.0f);
    // The 8,000 lost samples still count as elapsed time: 8,000 / 16,000 = 0.5 s.
    EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 0.5);
}

// One write completes two chunks and the callback throws on the first. That chunk counts as taken,
// while the second stays in the stream and can be polled once the callback is unbound.
TEST(AudioStreamTest, ACallbacksErrorReachesTheWriterAndUndeliveredChunksWait) {
    AudioStream stream(0.5, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk);
    int calls = 0;
    stream.bind([&](std::vector<float>, double) {
        if (++calls == 1) throw std::runtime_error("model failed");
    });
    EXPECT_THROW(stream.write(ramp(0, 16000)), std::runtime_error);
    EXPECT_EQ(calls, 1);
    stream.unbind();
    auto waiting = stream.readChunkIfAvailable();
    ASSERT_TRUE(waiting);
    EXPECT_DOUBLE_EQ(waiting->chunkStartTime, 0.5);
    // Both chunks are gone by now, so the function isn't run and the empty result becomes -1.
    int doubled = stream.withChunkIfAvailable([](std::vector<float> s, double) { return int(s.size()) * 2; }).value_or(-1);
    EXPECT_EQ(doubled, -1);
}

// The nested write completes a second chunk while the first is still being handled. Holding a
// non-recursive lock during the callback would deadlock here.
TEST(AudioStreamTest, ACallbackMayWriteToItsOwnStream) {
    AudioStream stream(0.25, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk);
    int chunks = 0;
    stream.bind([&](std::vector<float> s, double) {
        // Writing only on the first call ends the recursion.
        if (++chunks == 1) stream.write(ramp(0, 4000));
    });
    stream.write(ramp(0, 4000));
    EXPECT_EQ(chunks, 2);
}

TEST(AudioStreamTest, AsyncBindingHandsChunksToThePool) {
    platform::ThreadPool pool(1);  // one worker runs jobs in order: a last job marks the end
    AudioStream stream(0.25, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk);
    std::mutex m;
    std::vector<double> starts;
    stream.bind(pool, [&](std::vector<float>, double t) {
        std::lock_guard lock(m);
        starts.push_back(t);
    });
    stream.write(ramp(0, 8000));
    // Waiting here also keeps the jobs from using m and starts after the test has returned.
    pool.submit([] {}).wait();
    std::lock_guard lock(m);
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<double>{0.0, 0.25}));
}

// Several consumers poll while a producer writes: each chunk is taken exactly once, whole and
// in range, however the threads interleave.
TEST(AudioStreamConcurrencyTest, PollersNeverShareOrTearAChunk) {
    const long chunk = 1600, total = chunk * 400;
    // The capacity is one second more than the whole stream, so slow pollers can't cause audio to
    // be dropped.
    AudioStream stream(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000,
                       double(total) / 16000.0 + 1);
    std::atomic<bool> done{false};
    std::mutex m;
    std::map<long, std::vector<float>> taken;
    auto poll = [&] {
        for (;;) {
            // Read the flag before polling. If it were read after an empty poll, the writer could
            // add the last chunk and set the flag in between, and the poller would leave that
            // chunk behind.
            bool finished = done.load();
            auto c = stream.readChunkIfAvailable();
            if (!c) {
                if (finished) return;
                std::this_thread::yield();
                continue;
            }
            std::lock_guard lock(m);
            // The first sample's value is the chunk's position, which makes it a unique key.
            long first = long(c->chunk.front());
            EXPECT_TRUE(taken.emplace(first, std::move(c->chunk)).second) << "chunk taken twice: " << first;
        }
    };
    std::vector<std::thread> pollers;
    for (int i = 0; i < 3; ++i) pollers.emplace_back(poll);
    // 700 doesn't divide 1,600, so chunk boundaries fall inside writes. The last write is cut to
    // 200 samples.
    for (long at = 0; at < total; at += 700) stream.write(ramp(at, std::min(700L, total - at)));
    done = true;
    for (auto& t : pollers) t.join();
    ASSERT_EQ(taken.size(), std::size_t(total / chunk));
    long expected = 0;
    // The map is sorted by position, so a gap, an overlap or a wrong length shows up as a mismatch
    // with expected.
    for (const auto& [first, samples] : taken) {
        ASSERT_EQ(first, expected);
        ASSERT_EQ(long(samples.size()), chunk);
        ASSERT_EQ(long(samples.back()), first + chunk - 1);
        expected += chunk;
    }
}

TEST(AudioStreamConcurrencyTest, WritersOnSeveralThreadsWithABoundCallbackDeliverEveryChunk) {
    AudioStream stream(0.05, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 100.0);
    std::atomic<long> samples{0};
    // The total is atomic because the callback runs inside write, which four threads call.
    stream.bind([&](std::vector<float> s, double) { samples += long(s.size()); });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) stream.write(std::vector<float>(400, 1.0f));
        });
    for (auto& t : writers) t.join();
    // 320,000 samples make exactly 400 chunks of 800, so no remainder stays undelivered.
    EXPECT_EQ(samples.load(), 4L * 200 * 400);
}

}  // namespace
