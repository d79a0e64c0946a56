// Tone-coded recordings through the whole long-audio path: planner, window pool, trimming,
// merges, repair and the entry points must give back exactly the tokens that were synthesised.

#include <fstream>

#include <gtest/gtest.h>

#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"

using namespace vocalith;
using namespace tonecoded;

namespace {

// Speech-like pacing: short tones, short pauses, and now and then a longer one.
std::vector<Segment> script(std::int64_t seconds, std::uint32_t seed = 7) {
    // Integer division would drop half a frame for an odd number of seconds, so the tests ask for
    // even ones: 100 gives 1250 frames and 70 gives 875.
    const std::int64_t total = seconds * 25 / 2;  // 12.5 frames a second
    std::vector<Segment> s{{0, 5}};
    std::int64_t frames = 5, last = 0;
    std::uint32_t x = seed;
    // The generator relies on 32-bit wrap-around, so a seed gives the same recording on each run.
    // The low eight bits are shifted out because the low bits of such a generator repeat after
    // short cycles.
    auto next = [&] { return x = x * 1664525u + 1013904223u, x >> 8; };
    while (frames < total - 40) {
        std::int64_t token = 1 + std::int64_t(next() % 24);
        // Neighbouring tones must differ. A repeat moves on to the next id, and 24 wraps to 1, so
        // ids stay within 1 to 24.
        if (token == last) token = token % 24 + 1;
        const std::int64_t tone = 3 + std::int64_t(next() % 4);
        const std::int64_t pause = next() % 9 == 0 ? 20 + std::int64_t(next() % 20) : 2 + std::int64_t(next() % 7);
        s.push_back({token, tone});
        s.push_back({0, pause});
        frames += tone + pause;
        last = token;
    }
    // The closing pause brings the script up to the requested length, which the exact duration
    // checks below rely on.
    s.push_back({0, total - frames});
    return s;
}

// Turns timings back into decoder frames so they compare with the synthesised list: a start of
// 0.72 s is 9 frames, plus one gives frame 10. Rounding absorbs the floating-point error of the
// division. The result must carry token timings, as the optional is dereferenced directly.
std::vector<DecodedToken> decodedTokensOf(const ASRResult& r) {
    std::vector<DecodedToken> out;
    // Token timings start one frame before the emitting frame (the decoder's emission delay).
    for (const auto& t : *r.tokenTimings)
        out.push_back({t.tokenId, std::llround(t.startTime / 0.08) + 1, t.confidence, 1});
    return out;
}

// The log capture is a fixture member, so it already listens when a test body builds its manager.
class LongAudioTest : public testing::Test {
protected:
    std::unique_ptr<AsrManager> transcriber(ASRConfig config) {
        return std::make_unique<AsrManager>(config, models.models);
    }
    Models models;
    platform::log::ScopedCapture capture;
};

}  // namespace

TEST_F(LongAudioTest, ParallelWindowsGiveTheExactTokensAndTimings) {
    const auto recording = synthesize(script(100));
    for (std::int64_t workers : {1, 4}) {
        SCOPED_TRACE(workers);
        ASRConfig config;
        config.parallelChunkConcurrency = workers;
        auto t = transcriber(config);
        // A new decoder state per round keeps the second run from starting where the first one
        // ended.
        auto state = TdtDecoderState::make(2);
        const auto result = t->transcribe(recording.samples, state);
        EXPECT_EQ(decodedTokensOf(result), recording.expected);
        EXPECT_DOUBLE_EQ(result.duration, 100.0);
        // Each synthesised token is a word of its own, so no two may be joined.
        EXPECT_EQ(buildWordTimings(*result.tokenTimings).size(), recording.expected.size());
    }
}

TEST_F(LongAudioTest, DualDecodeProbeKeepsTheTokensAndReportsTheComparison) {
    const auto recording = synthesize(script(70, 11));
    ASRConfig config;
    config.dualDecodeArbitration = true;
    auto t = transcriber(config);
    auto state = TdtDecoderState::make(2);
    EXPECT_EQ(decodedTokensOf(t->transcribe(recording.samples, state)), recording.expected);
    // Equal tokens alone would also come from a run that never probed; the log line shows that the
    // second decode took place.
    EXPECT_FALSE(capture.sink().matching("[dual-decode probe] A=(n=").empty());
}

TEST_F(LongAudioTest, TenMinuteFileThroughTheDiskBackedSourceWithAParallelPool) {
    const auto recording = synthesize(script(600, 3));
    const auto file = models.dir.path() / "meeting.wav";
    {
        const auto bytes = AudioWAV::data(recording.samples, 16000, false);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before transcribe opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASRConfig config;
    config.parallelChunkConcurrency = 4;
    auto t = transcriber(config);
    // Taken before the call so that it covers the whole session; the values wait in the stream and
    // are read afterwards.
    auto stream = t->transcriptionProgressStream();
    auto state = TdtDecoderState::make(2);
    const auto result = t->transcribe(file, state);
    EXPECT_EQ(decodedTokensOf(result), recording.expected);
    EXPECT_DOUBLE_EQ(result.duration, 600.0);
    // Progress runs up and ends with 1.0.
    double last = -1;
    // An empty pop marks the end of the stream and stops the loop. Starting from -1 lets an
    // opening value of 0.0 pass.
    while (auto value = stream->pop()) {
        EXPECT_GE(*value, last);
        last = *value;
    }
    EXPECT_EQ(last, 1.0);
}

TEST_F(LongAudioTest, CancelledParallelTranscriptionStopsWithTheCancellationError) {
    const auto recording = synthesize(script(200));
    ASRConfig config;
    auto t = transcriber(config);
    std::stop_source stop;
    // The stop is requested before the call, so the test does not depend on timing.
    stop.request_stop();
    auto state = TdtDecoderState::make(2);
    EXPECT_THROW(t->transcribe(recording.samples, state, std::nullopt, stop.get_token()), platform::CancellationError);
}
