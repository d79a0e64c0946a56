#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"
#include "platform/log/Log.h"

namespace vocalith {
namespace {

using test::D;
using test::K;
using test::Nemotron3StandInSet;

// Concatenates chunk results into one matrix, row by row with K values per output frame, and
// checks on the way that each chunk's size agrees with its frame count. The total goes to `frames`
// unless that is null.
std::vector<float> joined(const std::vector<Nemotron3ChunkResult>& results, int* frames = nullptr) {
    std::vector<float> all;
    int n = 0;
    for (const auto& r : results) {
        EXPECT_EQ(r.numSpeakers, K);
        EXPECT_EQ(r.probabilities.size(), static_cast<std::size_t>(r.frameCount) * K);
        all.insert(all.end(), r.probabilities.begin(), r.probabilities.end());
        n += r.frameCount;
    }
    if (frames) *frames = n;
    return all;
}

// Feeds `audio` in random pieces, taking chunks after each, then finishes.
std::vector<float> streamed(Nemotron3Diarizer& diarizer, const std::vector<float>& audio, unsigned seed, int* frames) {
    // A fixed seed makes the cuts repeatable, so a failing split of the audio can be run again.
    std::mt19937 random(seed);
    std::vector<Nemotron3ChunkResult> results;
    for (std::size_t at = 0; at < audio.size();) {
        // Between 1 and 4000 samples, cut to what is left, so the loop always advances and ends.
        const std::size_t piece = std::min<std::size_t>(audio.size() - at, 1 + random() % 4000);
        diarizer.appendAudio(std::span(audio).subspan(at, piece));
        at += piece;
        for (auto& r : diarizer.processBufferedAudio()) results.push_back(std::move(r));
    }
    // Audio still waiting for its right context comes out only here; without this call the end of
    // the recording would be missing.
    for (auto& r : diarizer.finishStream()) results.push_back(std::move(r));
    return joined(results, frames);
}

// Gives the text of the error a call throws, or "no error" if it throws none.
const auto& errorText = test::nemotron3ErrorText;

TEST(Nemotron3Diarizer, EmptyRecording) {
    Nemotron3StandInSet set(Nemotron3Config::low);
    Nemotron3Diarizer diarizer(Nemotron3Config::low, set.load());
    EXPECT_EQ(diarizer.lastProfile(), Nemotron3Diarizer::PipelineProfile{});
    const auto result = diarizer.processComplete({});
    EXPECT_TRUE(result.probabilities.empty());
    EXPECT_EQ(result.frameCount, 0);
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 0);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, 0);
    EXPECT_TRUE(diarizer.finishStream().empty());
}

// Streaming must match the whole recording bit for bit, whatever the pieces, and leave the same
// state behind. The third configuration adds a left context and tiny buffers: with a FIFO of 16
// and a cache of 24 rows, both fill many times over in these five seconds.
TEST(Nemotron3Diarizer, WholeRecordingEqualsTheStream) {
    const auto audio = test::nemotron3Audio(16000 * 5 + 1234);
    for (const auto& config : {Nemotron3Config::low, Nemotron3Config::fast,
                               Nemotron3Config(3, 2, 1, 16, 24, 8, "Nemotron3Diarizer_test.mlmodelc", false)}) {
        SCOPED_TRACE(config.chunkLen);
        Nemotron3StandInSet set(config);
        Nemotron3Diarizer diarizer(config, set.load());
        const auto whole = diarizer.processComplete(audio);
        const auto profile = diarizer.lastProfile();
        const int melFrames = (static_cast<int>(audio.size()) + 512 - 400) / 160 + 1;  // centred framing: 509
        // Rounds up, since a last partial core still makes a chunk: 509 frames with cores of 72
        // give 8 chunks, with cores of 24 they give 22.
        const int expectedChunks = (melFrames + config.chunkLen * 8 - 1) / (config.chunkLen * 8);
        EXPECT_EQ(profile.chunkCount, expectedChunks);
        EXPECT_EQ(profile.skippedChunks, 0);
        EXPECT_GE(profile.totalSeconds, profile.inferenceSeconds);
        EXPECT_EQ(whole.frameCount, melFrames);
        // Kept as a copy, because the streaming runs below change the diarizer's own state.
        const auto wholeState = diarizer.state();
        for (unsigned seed : {1u, 2u}) {
            // Needed before each run: the call before it leaves its cache and FIFO filled, and a
            // finished stream takes no more audio.
            diarizer.reset();
            int frames = 0;
            const auto stream = streamed(diarizer, audio, seed, &frames);
            EXPECT_EQ(frames, whole.frameCount);
            EXPECT_EQ(diarizer.streamedFrameCount(), frames);
            EXPECT_EQ(stream, whole.probabilities);
            EXPECT_EQ(diarizer.state(), wholeState);
            EXPECT_LE(frames, diarizer.frontend().melFramesComputed());
        }
        // The profile is that of the last whole-recording call.
        EXPECT_EQ(diarizer.lastProfile(), profile);
    }
}

// A skipped chunk runs no model but still yields its rows, as zeros, so the output keeps its
// length and timing. The same diarizer handles all four recordings without reset(), so each
// processComplete must start from a fresh state to match `plain`.
TEST(Nemotron3Diarizer, SpeechMaskSkipsSilentChunks) {
    const auto& low = Nemotron3Config::low;
    Nemotron3StandInSet set(low);
    Nemotron3Diarizer diarizer(low, set.load());
    const auto audio = test::nemotron3Audio(16000 * 3);  // 301 mel frames: 5 chunks
    const auto plain = diarizer.processComplete(audio);
    ASSERT_EQ(plain.frameCount, 301);

    const std::vector<bool> silent(301, false);
    const auto none = diarizer.processComplete(audio, &silent);
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 0);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, 5);
    EXPECT_EQ(none.frameCount, plain.frameCount);
    EXPECT_EQ(none.probabilities, std::vector<float>(plain.probabilities.size(), 0.0f));

    // A mask ending at frame 100: chunks with cores from 144 on are skipped.
    const std::vector<bool> shortMask(100, true);
    const auto cut = diarizer.processComplete(audio, &shortMask);
    // Cores start at frames 0, 72, 144, 216 and 288. The core 72..143 still has speech in 72..99
    // and runs; frames past the mask's end count as silence, so the last three are skipped.
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 2);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, 3);
    ASSERT_EQ(cut.frameCount, plain.frameCount);
    // The chunks before the cut saw the same input and the same state as in the plain run, so
    // their 144 rows are equal exactly.
    EXPECT_TRUE(std::equal(cut.probabilities.begin(), cut.probabilities.begin() + 144 * K, plain.probabilities.begin()));
    EXPECT_TRUE(std::all_of(cut.probabilities.begin() + 144 * K, cut.probabilities.end(), [](float v) { return v == 0; }));

    // A skipped first chunk (104 valid frames, right offset 32) gives 9 encoder frames of zeros.
    std::vector<bool> laterSpeech(301, true);
    // Only the first core is silent. Its right context, frames 72..103, is speech, yet the chunk
    // is skipped: the mask is read for core frames alone.
    for (int i = 0; i < 72; ++i) laterSpeech[static_cast<std::size_t>(i)] = false;
    const auto late = diarizer.processComplete(audio, &laterSpeech);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, 1);
    EXPECT_EQ(late.frameCount, 301);
    EXPECT_TRUE(std::all_of(late.probabilities.begin(), late.probabilities.begin() + 72 * K, [](float v) { return v == 0; }));
    EXPECT_EQ(late.probabilities[73 * K + 7], 1.0f);  // chunk 1 ran: sub-row 1 of its first frame
}

// A second finish gives nothing and raises no error, while appending after a finish is refused
// until reset(), which also sets the streamed count back to 0.
TEST(Nemotron3Diarizer, FinishingTwiceAndAppendingAfterwards) {
    const auto& low = Nemotron3Config::low;
    Nemotron3StandInSet set(low);
    Nemotron3Diarizer diarizer(low, set.load());
    const auto audio = test::nemotron3Audio(16000 + 77);
    diarizer.appendAudio(audio);
    int frames = 0;
    // 102 mel frames: a core of 72 and one of 30, whose 32 output frames are cut to 30.
    joined(diarizer.finishStream(), &frames);
    EXPECT_EQ(frames, 102);
    EXPECT_EQ(diarizer.streamedFrameCount(), 102);
    EXPECT_LE(frames, diarizer.frontend().melFramesComputed());
    EXPECT_TRUE(diarizer.finishStream().empty());
    EXPECT_EQ(errorText([&] { diarizer.appendAudio(audio); }),
              "Invalid Nemotron 3 diarization state: appendAudio called after finishStream(); call reset() to start "
              "a new stream");
    diarizer.reset();
    EXPECT_EQ(diarizer.streamedFrameCount(), 0);
    diarizer.appendAudio(audio);
    joined(diarizer.finishStream(), &frames);
    EXPECT_EQ(frames, 102);
}

// A chunk whose prediction fails must stay queued, and results already computed in the same call
// must be kept for the next one. After repeating the failed call, the caller has the same rows as
// an undisturbed run, with none lost or doubled.
TEST(Nemotron3Diarizer, AFailedChunkLosesNoFrame) {
    const auto& low = Nemotron3Config::low;
    const auto audio = test::nemotron3Audio(16000 * 4);
    Nemotron3StandInSet clean(low);
    Nemotron3Diarizer reference(low, clean.load());
    const auto expected = reference.processComplete(audio);
    // 401 mel frames: five chunks are complete before the flush, which runs the sixth. Fail the
    // third chunk of the buffered call (two finished chunks are held), then the flush's chunk.
    for (const int failAt : {2, 5}) {
        SCOPED_TRACE(failAt);
        // failAt counts predictions from 0, so 2 is the third chunk and 5 the one that runs in the
        // flush.
        Nemotron3StandInSet set(low, "nemotron3-failing", failAt);
        set.standIns.failCalls = 2;  // the prediction and its retry without output buffers
        Nemotron3Diarizer diarizer(low, set.load());
        diarizer.appendAudio(audio);
        std::vector<Nemotron3ChunkResult> results;
        // Moves results over only after the call has returned, so a call that throws adds nothing
        // to `results`.
        const auto take = [&](auto call) {
            try {
                for (auto& r : call()) results.push_back(std::move(r));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        const auto buffered = [&] { return diarizer.processBufferedAudio(); };
        const auto finish = [&] { return diarizer.finishStream(); };
        const bool firstOk = take(buffered);
        EXPECT_EQ(firstOk, failAt != 2);
        if (!firstOk) {
            EXPECT_EQ(diarizer.streamedFrameCount(), 0);  // nothing handed out yet
            EXPECT_TRUE(take(buffered));
        }
        const bool finished = take(finish);
        EXPECT_EQ(finished, failAt != 5);
        if (!finished) {
            EXPECT_TRUE(take(finish));
        }
        int frames = 0;
        EXPECT_EQ(joined(results, &frames), expected.probabilities);
        EXPECT_EQ(frames, expected.frameCount);
        EXPECT_EQ(diarizer.streamedFrameCount(), frames);
        EXPECT_TRUE(diarizer.finishStream().empty());
    }
}

// Each encoder frame carries its own number, so its place in the FIFO or cache can be read back
// after every move.
TEST(Nemotron3Diarizer, StepsMoveFramesThroughFifoAndCache) {
    const auto& fast = Nemotron3Config::fast;  // core 9, right 4, FIFO 40, period 40
    Nemotron3StandInSet set(fast);
    Nemotron3Diarizer diarizer(fast, set.load());
    // Chunk j's encoder frame t carries 100 j + t in bands 0..7 (value + k in band k).
    for (int j = 0; j < 6; ++j) {
        const auto chunk = test::numberedChunk(fast, [j](int m, int k) { return static_cast<float>(100 * j + m / 8 + k); });
        // 104 valid frames with 32 of right context leave a core of 72 mel frames, hence 72 output
        // rows.
        const auto r = diarizer.step(chunk, 104, 0, 32);
        ASSERT_EQ(r.frameCount, 72);
        EXPECT_EQ(r.probabilities[0], static_cast<float>(100 * j));
        EXPECT_EQ(r.probabilities[7], 0.0f);  // sub-row 0
    }
    EXPECT_EQ(diarizer.streamedFrameCount(), 0);
    const auto& s = diarizer.state();
    // 45 core frames: after the fifth chunk 45 > 40 popped 40 into the cache; the sixth adds 9.
    EXPECT_EQ(s.spkcacheLength, 40);
    EXPECT_EQ(s.fifoLength, 14);
    // Reads band 0 of row r, where the frame's number is; a row has D floats.
    const auto value = [&](const std::vector<float>& rows, int r) { return rows[static_cast<std::size_t>(r) * D]; };
    EXPECT_EQ(value(s.spkcache, 0), 0.0f);
    EXPECT_EQ(value(s.spkcache, 9), 100.0f);
    // Core frames are numbered 9 to a chunk: 39 = 4 * 9 + 3 is frame 3 of chunk 4, so 403. The
    // FIFO goes on with 404, and its last row is the last core frame of chunk 5, 508. The
    // right-context frames 9..12 are never stored.
    EXPECT_EQ(value(s.spkcache, 39), 403.0f);
    EXPECT_EQ(value(s.fifo, 0), 404.0f);
    EXPECT_EQ(value(s.fifo, 13), 508.0f);
    // Cache and FIFO rows predicted as they did: their stored predictions carry their numbers.
    EXPECT_EQ(s.spkcachePreds[static_cast<std::size_t>(39) * K + 2], 405.0f);
    EXPECT_EQ(s.fifoPreds[static_cast<std::size_t>(13) * K], 508.0f);
}

// Bad arguments to step() must be refused before anything changes, which the comparison with
// `before` proves. Sizes are checked against the configuration: 104 mel frames * 128 bands = 13312
// floats.
TEST(Nemotron3Diarizer, CallersDataIsChecked) {
    const auto& low = Nemotron3Config::low;
    Nemotron3StandInSet set(low);
    Nemotron3Diarizer diarizer(low, set.load());
    const std::vector<float> chunk(104u * 128u, 0.5f);
    const auto before = diarizer.state();
    const std::string prefix = "Invalid Nemotron 3 diarization state: ";
    EXPECT_EQ(errorText([&] { diarizer.step(std::vector<float>(100, 0.0f), 10, 0, 0); }),
              prefix + "chunk features have 100 floats, expected 13312");
    EXPECT_EQ(errorText([&] { diarizer.step(chunk, 105, 0, 0); }), prefix + "chunk length 105 outside 0...104");
    EXPECT_EQ(errorText([&] { diarizer.step(chunk, 104, -1, 0); }), prefix + "negative chunk offsets -1, 0");
    // lc = (60 + 4) / 8 = 8, rc = ceil(41 / 8) = 6: 14 > 13 frames.
    EXPECT_EQ(errorText([&] { diarizer.step(chunk, 104, 60, 41); }),
              prefix + "chunk contexts of 8 + 6 encoder frames exceed the chunk's 13");
    EXPECT_EQ(diarizer.state(), before);
    EXPECT_EQ(errorText([&] { diarizer.step(chunk, 104, 56, 40); }), "no error");  // 7 + 5 + a core of 1

    // A configuration changed after the model set was made: refused, no endless loop.
    auto bad = low;
    bad.chunkLen = 0;
    Nemotron3Diarizer broken(bad, set.load());
    const std::string refused = prefix + "chunkLen must be at least 1, got 0";
    // 32 frames are just what this configuration asks for, (0 + 0 + 4) * 8, so the refusal comes
    // from chunkLen and not from the size of the features.
    EXPECT_EQ(errorText([&] { broken.step(std::vector<float>(32u * 128u, 0.0f), 32, 0, 32); }), refused);
    EXPECT_EQ(errorText([&] { broken.processComplete(test::nemotron3Audio(16000)); }), refused);
    // Appending still works with this configuration; the error comes when chunks are asked for.
    broken.appendAudio(test::nemotron3Audio(16000));
    EXPECT_EQ(errorText([&] { broken.processBufferedAudio(); }), refused);
    EXPECT_EQ(errorText([&] { broken.finishStream(); }), refused);

    // Sizes that do not match the loaded set fail at the model boundary.
    auto otherFifo = low;
    otherFifo.fifoLen = 100;
    Nemotron3Diarizer mismatched(otherFifo, set.load());
    // The loaded set predicts for its own packed length, 541 * 8 = 4328 values, while this
    // configuration expects (264 + 100 + 13) * 8 = 3016.
    EXPECT_EQ(errorText([&] { mismatched.step(chunk, 104, 0, 32); }),
              "Nemotron 3 diarization inference failed: speaker_preds has 4328 values, expected 3016");
}

TEST(Nemotron3Diarizer, SplitDiarizerAgreesWithMonolithic) {
    const auto split = *Nemotron3Config::preset("fast32-split");
    Nemotron3StandInSet a(split), b(Nemotron3Config::fast32);
    Nemotron3Diarizer x(split, a.load()), y(Nemotron3Config::fast32, b.load());
    const auto audio = test::nemotron3Audio(16000 * 6);
    const auto px = x.processComplete(audio);
    const auto py = y.processComplete(audio);
    ASSERT_EQ(px.frameCount, py.frameCount);
    // A small tolerance, not equality: the two graphs reach their values by different
    // computations.
    for (std::size_t i = 0; i < px.probabilities.size(); ++i)
        ASSERT_NEAR(px.probabilities[i], py.probabilities[i], 1e-4) << i;
}

TEST(Nemotron3Diarizer, Segments) {
    // One speaker at 0.9 in frames from..to-1 and at 0.1 elsewhere, on either side of the 0.5
    // threshold.
    const auto one = [](int frames, int from, int to) {
        std::vector<float> p(static_cast<std::size_t>(frames), 0.1f);
        for (int t = from; t < to; ++t) p[static_cast<std::size_t>(t)] = 0.9f;
        return p;
    };
    const auto turns = Nemotron3Diarizer::segments(one(50, 10, 20), 50, 1, 0.5f, 0.01f, 0.05f);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0], (Nemotron3Segment{0, 10 * 0.01f, 20 * 0.01f}));
    // Four frames last 0.04 s, below the minimum of 0.05 s, so the turn is dropped.
    EXPECT_TRUE(Nemotron3Diarizer::segments(one(50, 10, 14), 50, 1, 0.5f, 0.01f, 0.05f).empty());
    // A turn still open at the last frame is closed at the frame count, 50, and not at the last
    // index.
    const auto toEnd = Nemotron3Diarizer::segments(one(50, 40, 50), 50, 1, 0.5f, 0.01f, 0.05f);
    ASSERT_EQ(toEnd.size(), 1u);
    EXPECT_EQ(toEnd[0].endSeconds, 50 * 0.01f);
    // The threshold is strict: a value equal to it is not speech.
    std::vector<float> equal(20, 0.5f);
    EXPECT_TRUE(Nemotron3Diarizer::segments(equal, 20, 1, 0.5f, 0.01f, 0.0f).empty());

    // Two slots: turns sorted by start, slot order among equal starts.
    std::vector<float> two(2 * 30, 0.0f);
    // Rows are interleaved, frame * 2 + slot. Slot 1 speaks in 5..14, slot 0 in 5..8 and again in
    // 20..29.
    for (int t = 5; t < 15; ++t) two[static_cast<std::size_t>(t) * 2 + 1] = 1.0f;
    for (int t = 5; t < 9; ++t) two[static_cast<std::size_t>(t) * 2] = 1.0f;
    for (int t = 20; t < 30; ++t) two[static_cast<std::size_t>(t) * 2] = 1.0f;
    const auto both = Nemotron3Diarizer::segments(two, 30, 2, 0.5f, 0.01f, 0.0f);
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0].speakerIndex, 0);
    EXPECT_EQ(both[1].speakerIndex, 1);
    EXPECT_EQ(both[1].startSeconds, both[0].startSeconds);
    EXPECT_EQ(both[2].startSeconds, 20 * 0.01f);

    // A matrix shorter than its counts, or negative counts: no turns and an error logged.
    platform::log::ScopedCapture log;
    // Ten values cannot fill 11 frames. The two negative counts after it are refused in the same
    // way, which makes three logged errors.
    EXPECT_TRUE(Nemotron3Diarizer::segments(one(10, 0, 10), 11, 1, 0.5f, 0.01f, 0.0f).empty());
    EXPECT_TRUE(Nemotron3Diarizer::segments(one(10, 0, 10), -1, 1, 0.5f, 0.01f, 0.0f).empty());
    EXPECT_TRUE(Nemotron3Diarizer::segments(one(10, 0, 10), 10, -2, 0.5f, 0.01f, 0.0f).empty());
    EXPECT_EQ(log.messages("Nemotron3Diarizer").size(), 3u);
    // No values for 0 * 8 is consistent, so this is simply a recording without turns.
    EXPECT_TRUE(Nemotron3Diarizer::segments({}, 0, 8, 0.5f, 0.01f, 0.0f).empty());
}

}  // namespace
}  // namespace vocalith
