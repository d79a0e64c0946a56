/*
 * Runs sessions against the test rig's models, from construction to the last frame. A session is
 * built while a model store is bound as context, its worker turns the texts given to enqueue()
 * into frames, and the test reads these through frames(), mostly with drain(). finish() ends the
 * input and lets queued text be spoken, while cancel() stops early. The rig's eosPosition fixes
 * the cache position at which speech ends, so frame counts can be worked out beforehand; tests
 * that rely on it set it before they enqueue, since the worker may start at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Caught.h"
#include "PocketTtsPackRig.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSession.h"
#include "platform/system/OperatingSystemVersion.h"

namespace vocalith {
namespace {

using namespace testrig;
namespace Synth = PocketTtsSynthesizer;

// Builds a voice that still has to be conditioned: 1024 values per prompt frame, so 3 frames give
// 3072. The value 0.125 is exact in binary, which lets a test find it again in the cache with
// plain equality.
PocketTtsVoiceData promptVoice(std::int64_t frames) {
    PocketTtsVoiceData voice;
    voice.promptLength = frames;
    voice.audioPrompt.assign(static_cast<std::size_t>(frames * 1024), 0.125f);
    return voice;
}

class PocketTtsSessionTest : public PackTest {
protected:
    // The store is bound only while the session is being built. The guard is gone on return, yet
    // callers go on to enqueue and read, so a session must not look up the context later.
    std::shared_ptr<PocketTtsSession> session(PocketTtsModelStore& store, PocketTtsVoiceData voice, std::uint64_t seed = 1) {
        const Synth::ModelStoreContextGuard bind(&store);
        return Synth::buildSession(voice, 0, seed, english);
    }
    PocketTtsVoiceData alba(PocketTtsModelStore& store) { return store.voiceData("alba"); }
};

TEST_F(PocketTtsSessionTest, Construction) {
    // No guard is bound here: the builder takes its store from the context and not from an
    // argument, so it has to refuse.
    EXPECT_EQ(processingFailure([] { Synth::buildSession({}, 0, 1, english); }),
              "PocketTtsSynthesizer requires a model store context.");
    const auto store = loadedStore();
    struct Case {
        PocketTtsVoiceData voice;
        std::int64_t position;
    };
    // A prompt of k frames takes k + 1 positions, and no prompt takes none. The last case is the
    // largest prompt that still fits: 509 frames reach position 510, which leaves 511 - 510 = 1
    // token per chunk.
    const std::vector<Case> cases{
        {alba(*store), albaPosition},  // a snapshot: no prediction
        {{}, 0},
        {promptVoice(3), 4},
        {promptVoice(509), 510},
    };
    for (const auto& c : cases) {
        // Each pass compares the whole list of messages, so those of the session before must go
        // first.
        log.sink().clear();
        const auto s = session(*store, c.voice);
        const auto& in = s->internals();
        EXPECT_EQ(in.voiceCachePosition, c.position);
        EXPECT_EQ(in.maxTokensPerChunk, 511 - c.position);
        EXPECT_TRUE(in.useCondPrefill);
        EXPECT_EQ(in.condPrefillModel, in.condModel);  // one model serves both in a gpu pack
        EXPECT_FALSE(in.stateModels);
        EXPECT_EQ(log.messages("PocketTtsSynthesizer"),
                  std::vector<std::string>{"Session voice prefill at position " + std::to_string(c.position)});
        s->finish();
        EXPECT_FALSE(drain(s->frames()).error);
    }
}

// Without a batched prefill model and its keys the voice of k prompt frames is conditioned frame by
// frame, k + 1 cond_step predictions with bos_before_voice first, and so is every text after it;
// with them, one call of k + 1 frames. Both reach position k + 1 and a budget of 510 - k.
TEST_F(PocketTtsSessionTest, VoicePrefillFrameByFrameOrBatched) {
    const auto store = loadedStore();
    constexpr std::int64_t k = 3;
    const std::int64_t textTokens = tokens(shortText);
    struct Case {
        bool batched;
        std::vector<std::int64_t> voiceCalls;
        std::vector<std::int64_t> textCalls;
    };
    const std::vector<Case> cases{
        {false, std::vector<std::int64_t>(k + 1, 1), std::vector<std::int64_t>(static_cast<std::size_t>(textTokens), 1)},
        {true, {k + 1}, {textTokens}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batched ? "batched" : "frame by frame");
        // Receives the frame count of each conditioner prediction. It is declared before the
        // models and the session, so it outlives them.
        std::vector<std::int64_t> calls;
        const auto folder = dir / (c.batched ? "batched" : "frames") / "cond.mlmodelc";
        kit::writeConditionerTwin(folder, 6, false, c.batched, &calls);
        auto io = Synth::readIoModels(*store);
        io.condModel = loadMLModel(folder, {});
        // One model fills both roles in both cases, so what differs is the twin's batched support,
        // the flag and the layer keys.
        io.condPrefillModel = io.condModel;
        io.useCondPrefill = c.batched;
        if (!c.batched) io.condPrefillLayerKeys.reset();
        // This entry point is handed the constants and models directly, so it needs no bound store
        // and accepts the replaced conditioner.
        const auto s = Synth::buildIoSession(store->constantsBundle(), io, promptVoice(k), 0, 1, english);
        const auto& in = s->internals();
        EXPECT_EQ(calls, c.voiceCalls);
        EXPECT_EQ(in.useCondPrefill, c.batched);
        EXPECT_EQ(in.condPrefillModel, in.condModel);
        EXPECT_EQ(in.voiceCachePosition, k + 1);
        EXPECT_EQ(in.maxTokensPerChunk, 510 - k);
        // Keys of layer 0: bos_before_voice (0.25) at position 0, the prompt (0.125) after it.
        const auto& keys = *in.voiceKVSnapshot->caches.front();
        for (std::int64_t p = 0; p <= k; ++p) EXPECT_EQ(keys.value(p * 1024), p == 0 ? 0.25 : 0.125) << p;

        // Drops the voice's predictions, so that what is compared below comes from the text alone.
        calls.clear();
        // The voice fills k + 1 positions and the text follows, so speech ends at step 0, the
        // first one generated.
        eosPosition = k + 1 + textTokens;
        s->enqueue(shortText);
        s->finish();
        const auto out = drain(s->frames());
        EXPECT_FALSE(out.error) << out.errorText();
        EXPECT_FALSE(out.frames.empty());
        EXPECT_EQ(calls, c.textCalls);
    }
}

TEST_F(PocketTtsSessionTest, ConstructionFailures) {
    const auto store = loadedStore();
    const auto root = languageRoot(english);
    const std::string tooLittleRoom = "PocketTTS voice conditioning uses 511 of 512 cache positions, leaving too little room for generation";
    // 510 frames would reach position 511 and leave a budget of 511 - 511 = 0 tokens, one frame
    // past the largest prompt that is accepted.
    EXPECT_EQ(processingFailure([&] { session(*store, promptVoice(510)); }), tooLittleRoom);
    EXPECT_ANY_THROW(session(*store, promptVoice(512)));  // the cache capacity check of the prefill

    // Constants without bos_before_voice, or with 512 values.
    std::filesystem::remove(root / "constants_bin" / "bos_before_voice.bin");
    // The first store loaded its constants before the file was removed, so a second one is needed
    // to see the pack without it. Loading succeeds; the constant is missed only when a prompt has
    // to be conditioned.
    PocketTtsModelStore without(english, models, PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu);
    without.loadIfNeeded();
    EXPECT_EQ(processingFailure([&] { session(without, promptVoice(2)); }),
              "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack to "
              "get constants_bin/bos_before_voice.bin (added in a later pack release).");
    session(without, promptVoice(0))->finish();  // not needed without a prompt
    // A file of another length never loads (the constants loader refuses it); the state path's own
    // check is in the state engine's tests.

    // A store that never loaded: the first missing item is the one reported.
    PocketTtsModelStore empty(english, models, PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu);
    const auto e = caught<PocketTTSError>([&] { session(empty, {}); });
    EXPECT_EQ(e.errorCase(), PocketTTSError::Case::modelNotFound);
    EXPECT_EQ(e.payload(), "PocketTTS constants not loaded");
}

// Generators are compared before any text is enqueued, so they are still in their starting state.
// Without a seed each session must get its own, or two sessions would draw the same noise.
TEST_F(PocketTtsSessionTest, EqualSeedsGiveEqualGenerators) {
    const auto store = loadedStore();
    const auto a = session(*store, {}, 77), b = session(*store, {}, 77);
    EXPECT_EQ(a->internals().rng, b->internals().rng);
    const Synth::ModelStoreContextGuard bind(store.get());
    const auto c = Synth::buildSession({}, 0, std::nullopt, english), d = Synth::buildSession({}, 0, std::nullopt, english);
    EXPECT_NE(c->internals().rng, d->internals().rng);
}

TEST_F(PocketTtsSessionTest, TextsBecomeUtterances) {
    const auto store = loadedStore();
    const auto s = session(*store, alba(*store));
    // End of speech at step 10 of the long text: frames 0 to 12.
    eosPosition = albaPosition + tokens(longText) + 10;
    // Texts of white space alone, ASCII or not (no-break, ideographic, line and paragraph
    // separators, next line), take no utterance index; the same around a text is trimmed.
    s->enqueue(" \n\t ");
    s->enqueue("\u00a0\u3000");
    s->enqueue("\u2028\u2029\u0085\u2003");
    s->enqueue(longText);
    s->enqueue("\u3000\n" + longText + "\u00a0\u2028 ");
    s->finish();
    // Must be dropped without an error; if it were taken, its frames would carry utterance index 2
    // and the total would exceed 26.
    s->enqueue("Dropped after the end.");
    const auto out = drain(s->frames());
    ASSERT_FALSE(out.error) << out.errorText();
    // Two utterances of 13 frames. This has to be an ASSERT, as the loop below indexes up to 25.
    ASSERT_EQ(out.frames.size(), 26u);
    for (std::size_t i = 0; i < 26; ++i) {
        // The frame index starts again with each utterance: frame 13 of the stream is frame 0 of
        // utterance 1.
        EXPECT_EQ(out.frames[i].frameIndex, static_cast<std::int64_t>(i % 13));
        EXPECT_EQ(out.frames[i].utteranceIndex, static_cast<std::int64_t>(i / 13));
        EXPECT_EQ(out.frames[i].chunkIndex, 0);
    }
    const auto lines = log.messages("PocketTtsSession");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Session chunk 0 EOS at step 10"), 2);
    // Both lines show the bare text, so trimming happens before the message is written.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Session enqueued '" + longText + "', 1 chunk(s)"), 2);
}

// eosPosition is left alone here, so the length cap is what stops generation. Reaching it is a
// normal end and not an error.
TEST_F(PocketTtsSessionTest, CapWithoutEndOfSpeech) {
    const auto store = loadedStore();
    const auto s = session(*store, alba(*store));
    s->enqueue("Hello there.");  // 2 words: cap 50
    s->finish();
    const auto out = drain(s->frames());
    EXPECT_FALSE(out.error) << out.errorText();
    EXPECT_EQ(out.frames.size(), 50u);
}

TEST_F(PocketTtsSessionTest, FinishAtOnceAndCancelTwice) {
    const auto store = loadedStore();
    const auto finished = session(*store, {});
    // With nothing enqueued, finish() alone must close the frame stream, or drain() would never
    // return.
    finished->finish();
    const auto out = drain(finished->frames());
    EXPECT_TRUE(out.frames.empty());
    EXPECT_FALSE(out.error);

    const auto s = session(*store, alba(*store));
    s->enqueue(longText);
    s->enqueue(longText);
    // Waiting for one frame makes sure that cancel() meets a worker that is already generating.
    ASSERT_TRUE(s->frames().next());
    s->cancel();
    s->cancel();  // at once: the worker has ended
    s->enqueue("ignored");
    const auto rest = drain(s->frames());
    EXPECT_FALSE(rest.error);
    EXPECT_LT(rest.frames.size(), 137u);
}

TEST_F(PocketTtsSessionTest, AReaderThatAbandonsStopsTheWorker) {
    const auto store = loadedStore();
    const auto s = session(*store, alba(*store));
    s->enqueue(longText);
    ASSERT_TRUE(s->frames().next());
    s->frames().cancel();
    // Cancelling the frames does not promise that the worker has stopped on return, so the test
    // polls for it.
    waitUntil([&] { return !s->internals().isRunning(); });
    s->enqueue(longText);  // the text stream has ended with the frames
    EXPECT_FALSE(drain(s->frames()).error);
}

TEST_F(PocketTtsSessionTest, ADroppedSessionSpeaksWhatItHas) {
    const auto store = loadedStore();
    auto s = session(*store, alba(*store));
    eosPosition = albaPosition + tokens(longText) + 1;
    // A copy of the stream handle, not a reference into the session, because it is read after the
    // session is gone.
    const auto frames = s->frames();
    s->enqueue(longText);
    s.reset();  // no finish() and no cancel()
    const auto out = drain(frames);
    EXPECT_FALSE(out.error) << out.errorText();
    // Speech ends at step 1 and 3 more frames follow, as in the longer run where step 10 gave 13.
    EXPECT_EQ(out.frames.size(), 4u);
}

TEST_F(PocketTtsSessionTest, StatePath) {
    kit::StateTwinOptions options;
    // The models record into this through a pointer in the options, so it is declared before the
    // store and destroyed after it.
    std::vector<std::int64_t> prefills;
    options.prefillCalls = &prefills;
    const auto store = loadedStore(english, PocketTtsModelPlacement::aneState, options);
    // Stays bound to the end of the test, as the sessions further down are built directly too.
    const Synth::ModelStoreContextGuard bind(store.get());
    const auto s = Synth::buildSession(promptVoice(3), 0, 1, english);
    const auto& in = s->internals();
    EXPECT_TRUE(in.stateModels);
    EXPECT_FALSE(in.voiceKVSnapshot);
    EXPECT_FALSE(in.condModel);
    EXPECT_FALSE(in.useCondPrefill);
    // Known from the prompt length alone, 3 + 1, since the conditioning itself waits for the first
    // chunk.
    EXPECT_EQ(in.voiceCachePosition, 4);
    EXPECT_TRUE(prefills.empty());  // no model has run
    eosPosition = 4 + tokens("Hello there.");
    s->enqueue("Hello there.");
    s->enqueue("Hello there.");
    s->finish();
    const auto out = drain(s->frames());
    ASSERT_FALSE(out.error) << out.errorText();
    // Two utterances of 5 frames, each with its end of speech at step 0; this short text runs on
    // longer after it than the long one does.
    EXPECT_EQ(out.frames.size(), 10u);
    // The voice is conditioned once: 4 rows, then one text prefill per chunk.
    EXPECT_EQ(prefills.front(), 4);
    EXPECT_EQ(prefills.size(), 3u);
    const auto lines = log.messages("PocketTtsSession");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Session state voice snapshot ready at position 4"), 1);

    // On an older system the chunk fails.
    const auto older = Synth::buildSession({}, 0, 1, english);
    {
        const platform::system::ScopedOperatingSystemVersion version({14, 0});
        older->enqueue("Hello there.");
        older->finish();
        // Drained inside the block, so that the chunk runs while the older version is still in
        // force.
        EXPECT_EQ(drain(older->frames()).errorText(), "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+");
    }
    const platform::system::ScopedOperatingSystemVersion version({14, 0});
    EXPECT_EQ(processingFailure([] { Synth::buildSession({}, 0, 1, english); }),
              "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and multifunction CoreML models).");
}

// finish() is never called, so cancel() is what ends the reader's loop. Texts the feeder adds
// after that are ignored.
TEST_F(PocketTtsSessionTest, ConcurrentFeedReadAndCancel) {
    const auto store = loadedStore();
    const auto s = session(*store, alba(*store));
    eosPosition = albaPosition + tokens("Hello there.") + 1;
    std::atomic<int> read{0};
    std::thread feeder([&] {
        for (int i = 0; i < 20; ++i) s->enqueue("Hello there.");
    });
    std::thread reader([&] {
        // An exception that left the thread function would terminate the whole test program.
        try {
            while (s->frames().next()) ++read;
        } catch (...) {
        }
    });
    std::thread canceller([&] {
        // Cancelling only after 3 frames makes the three calls overlap in mid-speech.
        waitUntil([&] { return read.load() >= 3; });
        s->cancel();
    });
    feeder.join();
    canceller.join();
    reader.join();
    // Only a lower bound holds: how many more frames are read before the cancel takes effect
    // depends on scheduling.
    EXPECT_GE(read.load(), 3);
}

}  // namespace
}  // namespace vocalith
