/*
 * Runs the public synthesis calls end to end against a loaded store of twin models. A guard binds
 * the store for the length of a test, and the calls find it through that binding. Tests set the
 * position at which the twin ends speech, so the frame count is known beforehand, then drain the
 * stream or take the batch result. The captured log serves as a second output to compare. Together
 * they cover the refusals, the match between streamed and batch audio, the reuse of a stock
 * voice's cache, cancellation and the state placement.
 */
#include <gtest/gtest.h>

#include "Caught.h"
#include "PocketTtsPackRig.h"
#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSession.h"
#include "Vocalith/synthesis/frontend/AudioPostProcessor.h"
#include "platform/core/Error.h"

namespace vocalith {
namespace {

using namespace testrig;
namespace Synth = PocketTtsSynthesizer;

class PocketTtsSynthesisTest : public PackTest {
protected:
    std::vector<std::string> synthLines() const { return log.messages("PocketTtsSynthesizer"); }
};

// No guard is bound here, so each of the four forms must fail with the same message, whether it
// streams or returns a whole result.
TEST_F(PocketTtsSynthesisTest, WithoutAStoreNothingRuns) {
    const std::string missing = "PocketTtsSynthesizer requires a model store context.";
    const std::vector<std::pair<std::function<void()>, std::vector<std::string>>> cases{
        {[] { Synth::synthesizeStreaming("Hi.", std::string("alba"), 0, 1, 512, english); }, {}},
        {[] { Synth::synthesizeStreaming("Hi.", PocketTtsVoiceData{}, 0, 1, 512, english); }, {}},
        {[] { Synth::synthesize("Hi.", std::string("alba"), 0, 1, false, 512, english); }, {}},
        // The voice-data batch form logs its line first.
        {[] { Synth::synthesize("Hi.", PocketTtsVoiceData{}, 0, 1, false, 512, english); },
         {"PocketTTS synthesizing with custom voice: 'Hi.'"}},
    };
    for (const auto& [body, lines] : cases) {
        // The log is shared by the cases, so it is cleared to compare only the lines of the
        // current one.
        log.sink().clear();
        EXPECT_EQ(processingFailure(body), missing);
        EXPECT_EQ(synthLines(), lines);
    }
}

TEST_F(PocketTtsSynthesisTest, BudgetIsCheckedBeforeThePlacement) {
    // A budget of 0 gives the same message under both placements, so neither path may reach its
    // models first.
    for (const auto placement : {PocketTtsModelPlacement::gpu, PocketTtsModelPlacement::aneState}) {
        const auto store = loadedStore(english, placement);
        // The guard is given a raw pointer, so the store is declared before it and outlives it.
        const Synth::ModelStoreContextGuard bind(store.get());
        EXPECT_EQ(processingFailure([] { Synth::synthesizeStreaming("Hi.", PocketTtsVoiceData{}, 0, 1, 0, english); }),
                  "PocketTTS maxTokensPerChunk must be greater than zero");
    }
}

TEST_F(PocketTtsSynthesisTest, BatchJoinsTheStreamedFrames) {
    const auto store = loadedStore();
    const Synth::ModelStoreContextGuard bind(store.get());
    const std::string text = "The quick brown fox jumps over the lazy dog.";
    // Speech ends 6 steps past the conditioned text, and a text of nine words runs on for a tail
    // of 3 frames, which gives the 9 frames expected below.
    eosPosition = albaPosition + tokens(text) + 6;
    const auto streamed = drain(Synth::synthesizeStreaming(text, std::string("alba"), 0.7f, 5, 512, english));
    ASSERT_FALSE(streamed.error) << streamed.errorText();
    ASSERT_EQ(streamed.frames.size(), 9u);
    std::vector<float> joined;
    for (const auto& f : streamed.frames) joined.insert(joined.end(), f.samples.begin(), f.samples.end());

    // Drops the streaming call's lines, so that the first and last lines read below belong to the
    // batch call.
    log.sink().clear();
    // The same seed and temperature as the streamed run are needed for the samples to match
    // exactly.
    const auto plain = Synth::synthesize(text, std::string("alba"), 0.7f, 5, false, 512, english);
    EXPECT_EQ(plain.samples, joined);
    EXPECT_EQ(plain.frameCount, 9);
    EXPECT_EQ(plain.samples.size(), 1920u * 9);
    EXPECT_FALSE(plain.eosStep);
    EXPECT_EQ(plain.audio, AudioWAV::data(joined, 24000, true));
    const auto lines = synthLines();
    EXPECT_EQ(lines.front(), "PocketTTS synthesizing with custom voice: '" + text + "'");
    // 9 frames of 1920 samples are 17280 samples, and at 24000 per second that is 0.72 seconds.
    EXPECT_EQ(lines.back(), "Audio duration: 0.72s");

    auto filtered = joined;
    // One flag turns on both filters. The order matters for an exact match: rumble removal first,
    // then de-essing on its result.
    AudioPostProcessor::removeRumble(filtered, 24000, 80);
    AudioPostProcessor::deEss(filtered, 24000, 6000, -3);
    const auto deEssed = Synth::synthesize(text, std::string("alba"), 0.7f, 5, true, 512, english);
    EXPECT_EQ(deEssed.samples, filtered);
    // Guards against filters that change nothing, which would let the check above pass for
    // unfiltered audio.
    EXPECT_NE(deEssed.samples, joined);
    EXPECT_EQ(deEssed.audio, AudioWAV::data(filtered, 24000, true));

    // Unseeded runs draw fresh noise.
    EXPECT_NE(Synth::synthesize(text, std::string("alba"), 0.7f, std::nullopt, false, 512, english).samples,
              Synth::synthesize(text, std::string("alba"), 0.7f, std::nullopt, false, 512, english).samples);
}

// Every byte of a cache's tensors and counters, in order.
std::vector<std::uint8_t> cacheBytes(const Synth::KVCacheState& state) {
    std::vector<std::uint8_t> bytes;
    const auto add = [&](const std::vector<Synth::KVCacheState::Array>& arrays) {
        for (const auto& a : arrays) {
            // Comparing raw bytes is stricter than comparing floats: a NaN equals itself and 0
            // differs from -0, so any overwritten value with a new bit pattern is noticed.
            const auto* data = static_cast<const std::uint8_t*>(a->dataPointer());
            bytes.insert(bytes.end(), data, data + a->byteLength());
        }
    };
    add(state.caches);
    // Only some layouts keep values in separate arrays, so this part may be absent.
    if (state.vCaches) add(*state.vCaches);
    add(state.positions);
    return bytes;
}

TEST_F(PocketTtsSynthesisTest, CallsInAStockVoiceShareTheStoresVoiceCacheAndLeaveItAsMade) {
    const auto store = loadedStore();
    const Synth::ModelStoreContextGuard bind(store.get());
    // Chunks each conditioned on the voice's cache and their own text; the end of speech comes at
    // the same position in each.
    eosPosition = albaPosition + 24;
    const std::string text = "Hi there. Go on now. Be well.";
    // The budget of 8 tokens forces the text into several chunks, and the fixed seed makes
    // repeated calls comparable frame by frame.
    const auto speak = [&] { return drain(Synth::synthesizeStreaming(text, std::string("alba"), 0.7f, 5, 8, english)); };
    const auto first = speak();
    ASSERT_FALSE(first.error) << first.errorText();
    // With a single chunk the test could not show that a later chunk starts from an untouched
    // cache.
    ASSERT_GT(first.frames.back().chunkCount, 1);

    const auto keys = store->condStepLayerKeys();
    const auto layers = static_cast<std::int64_t>(keys.cacheKeys.size());
    const auto voice = store->sharedVoiceData("alba");
    const auto cache = store->voiceKVCache(voice, layers, keys.vCacheKeys.has_value());
    // The first call has already filled the cache, so this must not be empty.
    const auto made = cache->made();
    ASSERT_TRUE(made);
    EXPECT_EQ(Synth::currentKVPosition(made->positions), albaPosition);
    // The bytes are copied out because made refers to the cache's own arrays: a later write would
    // change both sides of a direct comparison.
    const auto before = cacheBytes(*made);

    const auto second = speak();
    ASSERT_FALSE(second.error) << second.errorText();
    EXPECT_EQ(second.frames, first.frames);
    // The second call started from the same tensors, and no chunk of either call wrote into them.
    EXPECT_EQ(cache->made()->caches, made->caches);
    EXPECT_EQ(cacheBytes(*cache->made()), before);

    // A session in the voice starts from the same cache, and its chunks leave it as made too.
    const auto session = Synth::buildSharedVoiceSession(voice, 0.7f, 5, english);
    EXPECT_EQ(session->internals().voiceKVSnapshot->caches, made->caches);
    session->enqueue(text);
    // Ends the session's input before draining, since drain returns only when the stream ends or
    // fails.
    session->finish();
    const auto spoken = drain(session->frames());
    ASSERT_FALSE(spoken.error) << spoken.errorText();
    EXPECT_FALSE(spoken.frames.empty());
    EXPECT_EQ(cacheBytes(*cache->made()), before);

    // One cache per voice and layout; voice data the store does not hold is never kept.
    EXPECT_EQ(store->voiceKVCache(voice, layers, keys.vCacheKeys.has_value()), cache);
    EXPECT_NE(store->voiceKVCache(voice, layers, !keys.vCacheKeys.has_value()), cache);
    // Equal contents in a new object: the store goes by the identity of the voice data, not by its
    // values, so the copy gets a cache of its own at each request.
    const auto copy = std::make_shared<const PocketTtsVoiceData>(*voice);
    EXPECT_NE(store->voiceKVCache(copy, layers, keys.vCacheKeys.has_value()), cache);
    EXPECT_NE(store->voiceKVCache(copy, layers, keys.vCacheKeys.has_value()),
              store->voiceKVCache(copy, layers, keys.vCacheKeys.has_value()));
}

TEST_F(PocketTtsSynthesisTest, AStopReturnsNoAudio) {
    const auto store = loadedStore();
    const Synth::ModelStoreContextGuard bind(store.get());
    std::stop_source stop;
    // The stop is requested before the call starts, so the call has to throw instead of returning
    // an empty or partial result.
    stop.request_stop();
    EXPECT_THROW(Synth::synthesize("Hello there.", std::string("alba"), 0, 1, false, 512, english, stop.get_token()),
                 platform::CancellationError);
}

TEST_F(PocketTtsSynthesisTest, StatePlacementStreamsThroughASession) {
    const auto store = loadedStore(english, PocketTtsModelPlacement::aneState);
    const Synth::ModelStoreContextGuard bind(store.get());
    const std::string text = "Hello there.";
    // 2 steps past the text plus a tail of 5 frames for a text of two words make 7 frames,
    // numbered 0 to 6.
    eosPosition = albaPosition + tokens(text) + 2;
    const auto out = drain(Synth::synthesizeStreaming(text, std::string("alba"), 0, 1, 512, english));
    ASSERT_FALSE(out.error) << out.errorText();
    EXPECT_EQ(out.indices(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
    for (const auto& f : out.frames) EXPECT_EQ(f.utteranceIndex, 0);
    const auto lines = log.messages("PocketTtsSynthesizer");
    // This placement must not write the per-chunk stream lines.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Stream chunk"); }), 0);
}

}  // namespace
}  // namespace vocalith
