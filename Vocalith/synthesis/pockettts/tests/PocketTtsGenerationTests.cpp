/*
 * Checks the frame stream of PocketTtsSynthesizer from text chunks to the reader, using twin
 * models whose end-of-speech logit is chosen per step. A test builds models from a function of the
 * step number, wraps the generator in a stream and drains it into frames plus an error. The rig is
 * shared state: it counts steps, records sequence inputs and holds chunkStart, so a loop over
 * cases must reset what it checks. The cases cover how a chunk ends (end of speech, frame cap,
 * full KV cache), cancellation and model failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "PocketTtsTwinRig.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "platform/log/Log.h"

namespace vocalith {
namespace {

using namespace testrig;
using PocketTtsSynthesizer::TextChunk;


class PocketTtsGenerationTest : public ::testing::Test {
protected:
    Drained speak(const TwinRig::Models& m, std::vector<TextChunk> chunks, PocketTtsVoiceData voice = {}) {
        return drain(PocketTtsSynthesizer::makeFrameStream(rig.generator(m, std::move(chunks), std::move(voice))));
    }
    // Members are built in this order and destroyed in reverse, so the directory exists before the
    // rig uses its pack folder and outlives the rig.
    testsupport::TempDir dir{"generation"};
    platform::log::ScopedCapture log;
    TwinRig rig{dir / "pack"};
};

std::vector<std::int64_t> upTo(std::int64_t n) {
    std::vector<std::int64_t> v;
    for (std::int64_t i = 0; i < n; ++i) v.push_back(i);
    return v;
}

TEST_F(PocketTtsGenerationTest, NoChunksEndsAtOnce) {
    const auto out = speak(rig.models([](std::int64_t) { return neverEos; }), {});
    EXPECT_TRUE(out.frames.empty());
    EXPECT_FALSE(out.error);
    EXPECT_EQ(rig.steps, 0);
}

// The frame count is the step of detection plus a tail, 3 for longText and 5 for shortText:
// detection at step 4 gives 7 or 9 frames. Detection needs a logit strictly above -4.0; NaN
// compares false and so does not count.
TEST_F(PocketTtsGenerationTest, EndOfSpeechTailAndThreshold) {
    struct Case {
        std::string text;
        float logit;       // at step 4; every other step stays below
        bool laterToo;     // the logit stays high after step 4
        std::int64_t frames;
    };
    const std::vector<Case> cases{
        {longText, -3.99f, false, 4 + 3},
        {shortText, -3.99f, false, 4 + 5},
        {longText, -3.99f, true, 4 + 3},  // only the first detection counts
        {longText, -4.0f, false, 137},    // not above the threshold: the cap ends the chunk
        {longText, std::numeric_limits<float>::quiet_NaN(), false, 137},
        {shortText, -4.0f, false, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.logit));
        rig.steps = 0;
        // The logit function counts steps from the start of the chunk, so chunkStart must hold the
        // position where conditioning ends: with no voice, the token count of the text.
        rig.chunkStart = rig.tokens(c.text);
        const auto out = speak(rig.models([&](std::int64_t s) {
                                   return s == 4 || (c.laterToo && s > 4) ? c.logit : neverEos;
                               }),
                               {{c.text, false}});
        EXPECT_FALSE(out.error) << out.errorText();
        EXPECT_EQ(out.indices(), upTo(c.frames));
        // The step at e + t runs and is discarded; at the cap no further step runs.
        EXPECT_EQ(rig.steps, c.frames == 137 || c.frames == 50 ? c.frames : c.frames + 1);
        for (const auto& f : out.frames) {
            EXPECT_EQ(f.chunkIndex, 0);
            EXPECT_EQ(f.chunkCount, 1);
            EXPECT_FALSE(f.utteranceIndex);
            EXPECT_EQ(f.samples.size(), 1920u);
        }
    }
    const auto lines = log.messages("PocketTtsSynthesizer");
    // The capture spans the whole loop, so the count covers the three cases at -3.99; the one
    // whose logit stays high adds a single line. The front line belongs to the first case.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stream chunk 1 EOS at step 4"), 3);
    EXPECT_EQ(lines.front(), "Stream chunk 1/1: '" + PocketTtsSynthesizer::prepareText(longText, false, PocketTtsLanguage::english).text + "'");
}

TEST_F(PocketTtsGenerationTest, FrameCapsCountWords) {
    // The caps expected in these tests fit 25 plus 12.5 frames per word, rounded down: no words
    // give 25, one gives 37, nine give 137. An empty text still runs to its cap.
    for (const auto& [text, cap] : std::vector<std::pair<std::string, std::int64_t>>{{"", 25}, {"Word", 37}}) {
        rig.steps = 0;
        const auto out = speak(rig.models([](std::int64_t) { return neverEos; }), {{text, false}});
        EXPECT_FALSE(out.error) << out.errorText();
        EXPECT_EQ(static_cast<std::int64_t>(out.frames.size()), cap) << text;
    }
}

TEST_F(PocketTtsGenerationTest, CacheLimitAgainstCapLimit) {
    // 9 words: cap 137. The voice leaves room for n frames after the text.
    const auto tokens = rig.tokens(longText);
    const std::string exhausted = "PocketTTS generation exhausted the KV cache before completing the text: "
                                  "conditioning ended at position ";
    struct Case {
        std::int64_t room;            // 512 − p
        std::optional<std::int64_t> eos;
        std::int64_t frames;
        bool fails;
    };
    // With longText's tail of 3, end of speech at step 97 needs 100 frames and fits a room of 100.
    // At step 98 it needs 101, so the stream fails after 100 frames although the end was detected.
    const std::vector<Case> cases{
        {100, std::nullopt, 100, true},  // cache limiting, no end of speech
        {200, std::nullopt, 137, false}, // cap limiting: moves on
        {100, 97, 100, false},           // e + t = n
        {100, 98, 100, true},            // e + t = n + 1
        {137, std::nullopt, 137, true},  // r = c: the cache counts as the limit
        {0, std::nullopt, 0, true},      // conditioning filled the cache
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        // The voice fills p minus the text's tokens, so voice and text together end exactly at p;
        // a room of 100 gives p = 412.
        const std::int64_t p = 512 - c.room;
        rig.chunkStart = p;
        const auto out = speak(rig.models([&](std::int64_t s) { return c.eos && s == *c.eos ? 0.0f : neverEos; }),
                               {{longText, false}, {shortText, false}}, voiceAt(p - tokens));
        if (c.fails) {
            EXPECT_EQ(out.errorText(), exhausted + std::to_string(p) + ", capacity 512");
            EXPECT_EQ(out.indices(), upTo(c.frames));
        } else {
            EXPECT_FALSE(out.error) << out.errorText();
            EXPECT_EQ(std::count_if(out.frames.begin(), out.frames.end(), [](const auto& f) { return f.chunkIndex == 0; }),
                      c.frames);
            EXPECT_EQ(out.frames.back().chunkIndex, 1);
            EXPECT_EQ(out.frames.back().chunkCount, 2);
        }
    }
}

TEST_F(PocketTtsGenerationTest, ThePositionFourHundredFiftyExample) {
    const std::string tenWords = "One two three four five six seven eight nine ten.";
    // 512 - 450 leaves room for 62 frames, fewer than the 137 that nine words already allow, so
    // the cache ends the chunk.
    rig.chunkStart = 450;
    const auto out = speak(rig.models([](std::int64_t) { return neverEos; }), {{tenWords, false}},
                           voiceAt(450 - rig.tokens(tenWords)));
    EXPECT_EQ(out.frames.size(), 62u);
    EXPECT_EQ(out.errorText(), "PocketTTS generation exhausted the KV cache before completing the text: "
                               "conditioning ended at position 450, capacity 512");
}

TEST_F(PocketTtsGenerationTest, IndicesRestartPerChunkAndTheNoiseRunsOn) {
    const auto m = rig.models([](std::int64_t) { return neverEos; });
    const auto out = drain(PocketTtsSynthesizer::makeFrameStream(
        rig.generator(m, {{"", false}, {"Word", true}}, {}, 9, 0.7f)));
    ASSERT_EQ(out.frames.size(), 25u + 37u);
    EXPECT_EQ(out.frames[25].frameIndex, 0);
    EXPECT_EQ(out.frames[25].chunkIndex, 1);
    // The Mimi counter runs on across chunks: sample j is latent[j mod 32] + counter.
    const auto again = drain(PocketTtsSynthesizer::makeFrameStream(
        rig.generator(rig.models([](std::int64_t) { return neverEos; }), {{"", false}, {"Word", true}}, {}, 9, 0.7f)));
    EXPECT_EQ(again.frames, out.frames);
    const auto other = drain(PocketTtsSynthesizer::makeFrameStream(
        rig.generator(rig.models([](std::int64_t) { return neverEos; }), {{"", false}, {"Word", true}}, {}, 10, 0.7f)));
    EXPECT_NE(other.frames, out.frames);
}

TEST_F(PocketTtsGenerationTest, FirstSequenceInput) {
    rig.chunkStart = rig.tokens(longText);
    for (const bool separate : {false, true}) {
        rig.sequences.clear();
        const auto out = speak(rig.models([](std::int64_t s) { return s == 0 ? 0.0f : neverEos; }, separate),
                               {{longText, false}});
        // End of speech at step 0 plus the tail of 3 gives 3 frames; the discarded step supplies
        // the fourth sequence input.
        ASSERT_EQ(out.frames.size(), 3u);
        ASSERT_EQ(rig.sequences.size(), 4u);
        for (int j = 0; j < 32; ++j) {
            // The first input marks the start: explicit values with separate caches, NaN with
            // combined ones. NaN does not equal itself, hence isnan.
            if (separate) EXPECT_EQ(rig.sequences[0][j], kit::bosValue(j));
            else EXPECT_TRUE(std::isnan(rig.sequences[0][j]));
        }
        // Every later input is the previous frame's latent; at temperature 0 the flow twin's latent is
        // the transformer output: the position at 0, zeros after.
        EXPECT_EQ(rig.sequences[1][0], static_cast<float>(rig.tokens(longText)));
        EXPECT_EQ(rig.sequences[1][1], 0.0f);
    }
}

TEST_F(PocketTtsGenerationTest, CancelMidChunk) {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, released = false;
    rig.chunkStart = rig.tokens(longText);
    rig.onStep = [&](std::int64_t s) {
        if (s != 5) return;
        std::unique_lock lock(mutex);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    };
    auto generator = rig.generator(rig.models([](std::int64_t) { return neverEos; }), {{longText, false}, {shortText, false}});
    std::weak_ptr<PocketTtsSynthesizer::StreamingGenerator> alive = generator;
    auto stream = PocketTtsSynthesizer::makeFrameStream(std::move(generator));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(stream.next());
    {
        // Generation runs ahead of the reader: step 5 starts though only the frames of steps 0 to
        // 4 were taken. A cancel before it started could end the run with 5 steps.
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return reached; });
    }
    stream.cancel();
    {
        // The flag changes under the mutex, so the step cannot miss the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard lock(mutex);
        released = true;
    }
    cv.notify_all();
    EXPECT_EQ(drain(stream).error, nullptr);
    // The step under way may still be finishing after the stream has ended, so the count is read
    // only once the generator is gone.
    waitUntil([&] { return alive.expired(); });
    EXPECT_EQ(rig.steps, 6);  // the step under way finished; no further step ran
}

TEST_F(PocketTtsGenerationTest, ModelErrorsEndTheStream) {
    auto m = rig.models([](std::int64_t) { return neverEos; });
    kit::writeFlowStepTwin(dir / "broken.mlmodelc", 1, false, [](std::int64_t) { return 0.0f; }, {"out_eos"});
    // Only the step model is replaced, so the failure comes from generation itself and arrives as
    // the stream's error, not as an exception from speak.
    m.step = loadMLModel(dir / "broken.mlmodelc", {});
    const auto out = speak(m, {{longText, false}});
    EXPECT_TRUE(out.frames.empty());
    EXPECT_TRUE(out.error);
}

}  // namespace
}  // namespace vocalith
