#include <gtest/gtest.h>

#include <thread>

#include "Vocalith/recognition/nemotron/multilingual/SharedNemotronMultilingualModels.h"
#include "Vocalith/recognition/nemotron/tests/multilingual/ToneCodedSet.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

namespace triple_stage_tests {

using namespace vocalith;
using namespace tone_set;

class TripleStage : public ::testing::Test {
protected:
    TripleStage() : set("triple-stage-" + std::to_string(++sets)) {}
    void SetUp() override {
        env.set("VOCALITH_DISABLE_TRIPLE_STAGE", std::nullopt);
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", std::nullopt);
    }
    fs::path folder(const Options& o) { return set.folder(dir / ("set" + std::to_string(++folders)), o); }
    struct Counted {
        ToneRun run;
        std::int64_t encoderCalls = 0;
        bool warned = false;
    };
    // Five chunks and a half in one call, so that every complete chunk but the last has its
    // follower at hand, then finish(); a failed call is retried.
    static ToneRun feed(StreamingNemotronMultilingualAsrManager& r) {
        try {
            r.process(std::vector<float>(toneChunk * 5 + toneChunk / 2, 0.01f));
        } catch (const std::exception&) {
            r.process(std::span<const float>());
        }
        ToneRun run;
        run.ids = r.accumulatedTokenIds();
        auto done = r.finishWithTokenTimings();
        run.timings = std::move(done.timings);
        run.text = std::move(done.text);
        return run;
    }
    // The stream with the triple stage on or off.
    Counted run(const fs::path& f, bool tripleStage) {
        env.set("VOCALITH_DISABLE_TRIPLE_STAGE", tripleStage ? std::nullopt : std::optional<std::string>("0"));
        StreamingNemotronMultilingualAsrManager r;
        r.loadModels(f);
        const std::int64_t before = set.control->encoderCalls;
        platform::log::ScopedCapture log;
        Counted out;
        out.run = feed(r);
        out.encoderCalls = set.control->encoderCalls - before;
        for (const auto& e : log.entries())
            out.warned = out.warned || e.message.find("Next-chunk preparation failed") != std::string::npos;
        env.set("VOCALITH_DISABLE_TRIPLE_STAGE", std::nullopt);
        return out;
    }
    void onEncode(std::function<void(std::int64_t)> hook) {
        std::lock_guard lock(set.control->mutex);
        set.control->onEncode = std::move(hook);
    }

    static inline std::atomic<int> sets{0};
    ToneCodedSet set;
    vocalith::test::ScopedEnv env;
    testsupport::TempDir dir{"triple-stage"};
    int folders = 0;
};

// The prepared encoding gives exactly the tokens and timings of the chunk's own encoder step, on
// every path, for a cache-tensor or a stateful encoder and for encoders that leave outputs out;
// each chunk is encoded once either way.
TEST_F(TripleStage, PreparingTheNextChunkChangesNoTokenOrTiming) {
    struct Case {
        std::vector<std::string> models;
        bool stateful = false;
        std::set<std::string> omit = {};
    };
    const std::vector<Case> cases{
        {{"b1"}},
        {{"b3", "b1"}},
        {{"b2", "decoder", "batched"}},
        {{"b1", "decoder", "batched"}, true},
        {{"b2", "decoder", "batched"}, false, {"encoder:encoder_proj"}},
        {{"b1"}, false, {"encoder:cache_time_out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.models.front() + (c.stateful ? " stateful" : "") + (c.omit.empty() ? "" : " " + *c.omit.begin()));
        Options o = withModels(c.models);
        o.stateful = c.stateful;
        o.omit = c.omit;
        const auto f = folder(o);
        const auto off = run(f, false);
        const auto on = run(f, true);
        EXPECT_EQ(on.run.ids, off.run.ids);
        EXPECT_EQ(timeline(on.run.timings), timeline(off.run.timings));
        EXPECT_FALSE(on.warned);
        // Without "cache_time_out" the prepared run is dropped and the chunk encodes itself again.
        if (c.omit.contains("encoder:cache_time_out")) {
            EXPECT_EQ(on.encoderCalls, off.encoderCalls + 4);
        } else {
            EXPECT_EQ(on.encoderCalls, off.encoderCalls);
        }
    }
    // The switch disables whatever its value, the empty one included: the failure shows the
    // chunk encoding itself again.
    const auto f = folder(withModels({"b1"}));
    for (const std::string value : {"", "0", "1"}) {
        env.set("VOCALITH_DISABLE_TRIPLE_STAGE", value);
        StreamingNemotronMultilingualAsrManager r;
        r.loadModels(f);
        const std::int64_t before = set.control->encoderCalls;
        set.control->failChunk = 2;
        set.control->failFrame = 5;
        feed(r);
        EXPECT_EQ(set.control->encoderCalls - before, 7) << value;
    }
}

// A chunk whose decoding fails keeps the encoding its predecessor prepared: the retry decodes it
// without running the encoder again.
TEST_F(TripleStage, APreparedChunkSurvivesItsFailedDecoding) {
    const auto f = folder(withModels({"b1"}));
    const auto clean = run(f, true);
    std::atomic<int> chunk2Encodings{0};
    onEncode([&](std::int64_t chunk) { chunk2Encodings += chunk == 2; });
    for (const bool tripleStage : {false, true}) {
        SCOPED_TRACE(tripleStage ? "triple stage" : "own encoder steps");
        chunk2Encodings = 0;
        set.control->failChunk = 2;
        set.control->failFrame = 5;
        const auto got = run(f, tripleStage);
        EXPECT_EQ(set.control->failChunk, -1);
        EXPECT_EQ(got.run.ids, clean.run.ids);
        EXPECT_EQ(timeline(got.run.timings), timeline(clean.run.timings));
        EXPECT_EQ(chunk2Encodings, tripleStage ? 1 : 2);
    }
    onEncode(nullptr);
}

// A failed preparation does not fail the chunk that was decoded: it commits, the warning is
// logged, and the next chunk runs its own encoder step.
TEST_F(TripleStage, AFailedPreparationLeavesTheDecodedChunkCommitted) {
    const auto f = folder(withModels({"b1"}));
    const auto clean = run(f, false);
    // The first encoding of chunk 2 fails: with the triple stage it is the preparation that chunk
    // 1's call starts.
    std::atomic<bool> failed{false};
    onEncode([&](std::int64_t chunk) {
        if (chunk == 2 && !failed.exchange(true)) throw std::runtime_error("injected encoder failure");
    });
    StreamingNemotronMultilingualAsrManager r;
    r.loadModels(f);
    platform::log::ScopedCapture log;
    const std::int64_t before = set.control->encoderCalls;
    // Chunk 1 is decoded while chunk 2 is prepared; the preparation fails.
    r.process(std::vector<float>(toneChunk * 3, 0.01f));
    onEncode(nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(r.processedChunks(), 3);
    EXPECT_EQ(r.pendingSampleCount(), 0);
    EXPECT_EQ(set.control->encoderCalls - before, 4);
    const auto entries = log.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return e.type != platform::log::Type::info &&
               e.message.find("Next-chunk preparation failed") != std::string::npos;
    }));
    r.process(std::vector<float>(toneChunk * 2 + toneChunk / 2, 0.01f));
    const auto done = r.finishWithTokenTimings();
    EXPECT_EQ(r.lastDecodeStats().processedChunks, 6);
    EXPECT_EQ(done.text, clean.run.text);
    EXPECT_EQ(timeline(done.timings), timeline(clean.run.timings));
}

class TripleStageConcurrency : public TripleStage {};

// Four recognizers on one preloaded set, each preparing its next chunks beside its decoding: the
// encoder is predicted from up to eight threads at once.
TEST_F(TripleStageConcurrency, FourRecognizersShareOneSet) {
    const auto f = folder(withModels({"b2", "decoder", "joint", "batched"}));
    const auto alone = run(f, true);
    const auto set = NemotronMultilingualModels::preloadShared(f, std::nullopt);
    std::vector<std::unique_ptr<StreamingNemotronMultilingualAsrManager>> recognizers;
    std::vector<ToneRun> runs(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        recognizers.push_back(std::make_unique<StreamingNemotronMultilingualAsrManager>());
        recognizers.back()->loadFromShared(set);
    }
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { runs[i] = feed(*recognizers[i]); });
    for (auto& t : threads) t.join();
    for (const auto& r : runs) {
        EXPECT_EQ(r.ids, alone.run.ids);
        EXPECT_EQ(timeline(r.timings), timeline(alone.run.timings));
    }
}

}  // namespace triple_stage_tests
