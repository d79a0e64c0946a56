#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronWindowArrays.h"
#include "Vocalith/recognition/nemotron/tests/multilingual/ToneCodedSet.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/testsupport/TempDir.h"

namespace speculative_tests {

using namespace vocalith;
using namespace tone_set;
using platform::ml::MLMultiArray;

// A [1, rows, 1, V] score array laid out with `pad` unused elements after each score, so the
// vocabulary stride is 1 + pad.
struct Scores {
    std::vector<float> floats;
    std::vector<platform::ml::Float16> halves;
    std::shared_ptr<MLMultiArray> array;

    Scores(const std::vector<std::vector<float>>& rows, MLMultiArrayDataType type, std::int64_t pad) {
        const auto v = static_cast<std::int64_t>(rows.front().size());
        const std::int64_t l3 = 1 + pad, l1 = v * l3;
        const auto n = static_cast<std::int64_t>(rows.size());
        floats.assign(static_cast<std::size_t>(n * l1), -7.0f);
        for (std::int64_t f = 0; f < n; ++f)
            for (std::int64_t i = 0; i < v; ++i) floats[static_cast<std::size_t>(f * l1 + i * l3)] = rows[f][i];
        void* data = floats.data();
        if (type == F16) {
            for (float x : floats) halves.push_back(platform::ml::floatToHalf(x));
            data = halves.data();
        }
        array = MLMultiArray::make(data, {1, n, 1, v}, type, {n * l1, l1, l1, l3});
    }
};

const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SpeculativeWindowArrays, TheArgmaxTakesTheLowestIdOfEqualMaximaOnEveryLayout) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::int64_t blank;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {"plain", {0.5f, 2.0f, 1.0f, -1.0f}, 3, 1},
        {"two maxima", {0.0f, 3.0f, 1.0f, 3.0f}, 0, 1},
        {"blank ties a lower id", {0.0f, 3.0f, 1.0f, 3.0f}, 3, 1},
        {"blank is the lower of a tie", {0.0f, 3.0f, 1.0f, 3.0f}, 1, 1},
        {"all the same", {2.0f, 2.0f, 2.0f, 2.0f}, 3, 0},
        {"no score above the lowest float", {nan, -std::numeric_limits<float>::infinity(), nan, nan}, 2, 2},
    };
    for (const auto type : {F32, F16})
        for (const std::int64_t pad : {0, 2})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (type == F16 ? " F16" : " F32") + " pad " + std::to_string(pad));
                // The case's row sits second, behind a row that would win everywhere.
                const Scores scores({{9, 9, 9, 9}, c.scores}, type, pad);
                const NemotronLogitsRows rows(*scores.array, 2);
                EXPECT_EQ(rows.vocabularySize(), 4);
                EXPECT_EQ(rows.argmax(1, c.blank), c.expected);
            }
}

TEST(SpeculativeWindowArrays, ABoostReplacesTheChoiceOnlyWhenStrictlyBetter) {
    using C = NemotronVocabularyBias::Candidate;
    struct Case {
        const char* name;
        std::vector<C> candidates;
        std::int64_t expected;
    };
    // Scores: blank (id 3) best at 5.0.
    const std::vector<float> row{1.0f, 0.5f, 4.0f, 5.0f};
    const std::vector<Case> cases{
        {"boosted tie keeps the argmax", {{2, 1.0f}}, 3},
        {"strictly better wins", {{0, 4.5f}}, 0},
        {"later candidate must beat the boosted one", {{0, 4.5f}, {2, 1.5f}}, 0},
        {"id at or above V is ignored", {{4, 100.0f}, {9, 100.0f}}, 3},
        {"negative id is ignored", {{-1, 100.0f}}, 3},
        {"no candidates", {}, 3},
    };
    for (const auto type : {F32, F16})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Scores scores({row}, type, 1);
            const NemotronLogitsRows rows(*scores.array, 1);
            EXPECT_EQ(rows.biased(0, rows.argmax(0, 3), c.candidates), c.expected);
        }
}

TEST(SpeculativeWindowArrays, TheGatherFillsTheWindowAndZeroesTheRowsPastIt) {
    // A float16 projection of 5 frames with a padded frame stride; frame t channel c = t + c / 1024.
    const std::int64_t frames = 5, s1 = toneProj + 16;
    std::vector<platform::ml::Float16> storage(static_cast<std::size_t>(frames * s1));
    for (std::int64_t t = 0; t < frames; ++t)
        for (std::int64_t c = 0; c < toneProj; ++c)
            storage[static_cast<std::size_t>(t * s1 + c)] = platform::ml::floatToHalf(float(t) + float(c) / 1024.0f);
    const auto projection = MLMultiArray::make(storage.data(), {1, frames, toneProj}, F16, {frames * s1, s1, 1});
    const NemotronProjectionRows rows(*projection, frames);
    auto batch = makeMultiArray({1, 8, toneProj}, F32);
    for (std::int64_t i = 0; i < batch->count(); ++i) batch->setValue(i, 42);
    rows.gather(*batch, 2, 3);
    for (std::int64_t f = 0; f < 8; ++f)
        for (std::int64_t c = 0; c < toneProj; c += 97) {
            const double expected =
                f < 3 ? platform::ml::halfToFloat(platform::ml::floatToHalf(float(2 + f) + float(c) / 1024.0f)) : 0.0;
            EXPECT_EQ(batch->value({0, f, c}), expected) << "row " << f << " channel " << c;
        }
}

TEST(SpeculativeWindowArrays, OtherShapesAndTypesAreRefusedNamingTheOutput) {
    const auto refused = [](const std::function<void()>& read, const std::string& name) {
        try {
            read();
            return false;
        } catch (const ASRError& e) {
            return e.message().find("\"" + name + "\"") != std::string::npos;
        }
    };
    for (const auto& shape : std::vector<std::vector<std::int64_t>>{{1, 4, 64}, {1, 3, toneProj}, {1, 4, 1, toneProj}, {0, 4, toneProj}}) {
        const auto projection = makeMultiArray(shape, F32);
        EXPECT_TRUE(refused([&] { NemotronProjectionRows(*projection, 4); }, "encoder_proj"));
    }
    const auto intProjection = makeMultiArray({1, 4, toneProj}, I32);
    EXPECT_TRUE(refused([&] { NemotronProjectionRows(*intProjection, 4); }, "encoder_proj"));
    EXPECT_NO_THROW(NemotronProjectionRows(*makeMultiArray({1, 6, toneProj}, F16), 4));

    for (const auto& shape : std::vector<std::vector<std::int64_t>>{{1, 2, 1, 9}, {1, 3, 9}, {1, 3, 0, 9}, {1, 3, 1, 0}}) {
        const auto logits = makeMultiArray(shape, F32);
        EXPECT_TRUE(refused([&] { NemotronLogitsRows(*logits, 3); }, "logits"));
    }
    const auto intLogits = makeMultiArray({1, 3, 1, 9}, I32);
    EXPECT_TRUE(refused([&] { NemotronLogitsRows(*intLogits, 3); }, "logits"));
    EXPECT_NO_THROW(NemotronLogitsRows(*makeMultiArray({1, 8, 1, 9}, F16), 3));
}

class SpeculativeWindows : public ::testing::Test {
protected:
    SpeculativeWindows() : set("window-arrays-" + std::to_string(++sets)) {}
    void SetUp() override {
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", std::nullopt);
        env.set("VOCALITH_DISABLE_TOKEN_PREALLOC", std::nullopt);
    }

    fs::path folder(const Options& o) { return set.folder(dir / ("set" + std::to_string(++folders)), o); }
    static std::unique_ptr<StreamingNemotronMultilingualAsrManager> loaded(const fs::path& f) {
        auto r = std::make_unique<StreamingNemotronMultilingualAsrManager>();
        r->loadModels(f);
        return r;
    }
    // The stream through the label loops, with the speculative path switched off.
    ToneRun labelLoops(const fs::path& f, bool biased = false) {
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", "0");
        auto r = loaded(f);
        if (biased) r->setCustomVocabulary({abc()});
        auto run = stream(*r);
        EXPECT_EQ(r->specWindowsTotal(), 0);
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", std::nullopt);
        return run;
    }
    static CustomVocabularyTerm abc() {
        return CustomVocabularyTerm("abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    std::vector<std::int64_t> windowRows() {
        std::lock_guard lock(set.control->mutex);
        return set.control->windowRows;
    }

    static inline std::atomic<int> sets{0};
    ToneCodedSet set;
    vocalith::test::ScopedEnv env;
    testsupport::TempDir dir{"speculative-windows"};
    int folders = 0;
};

// The windows and their drains give exactly the label loops' tokens and timings: every drain path,
// K = 1, 3 and 8, float16 projection or scores, ten symbols per frame, a bias, and a failure in a
// drain retried.
TEST_F(SpeculativeWindows, EveryPathGivesTheLabelLoopsTokensAndTimings) {
    struct Case {
        std::vector<std::string> drain;
        std::int64_t k;
        MLMultiArrayDataType projType = F32, logitsType = F32;
        bool babble = false, biased = false, failInDrain = false, stateful = false;
    };
    const std::vector<Case> cases{
        {{"b3", "b1"}, 8},
        {{"b2"}, 8},
        {{"b1"}, 3},
        {{"joint"}, 1},
        {{"b3"}, 3, F16, F32},
        {{"b2"}, 8, F32, F16, false, false, false, true},
        {{"b1"}, 8, F32, F32, true},
        {{"b2"}, 3, F32, F32, true},
        {{"joint"}, 8, F32, F32, true},
        {{"b2", "b1"}, 8, F32, F32, false, true},
        {{"joint"}, 3, F16, F16, false, true},
        {{"b1"}, 8, F32, F32, false, false, true},
        {{"b3"}, 1, F32, F32, true, false, true},
    };
    for (const auto& c : cases) {
        std::string name = c.drain.front() + " K=" + std::to_string(c.k);
        if (c.projType == F16) name += " F16 projection";
        if (c.logitsType == F16) name += " F16 scores";
        if (c.babble) name += " ten per frame";
        if (c.biased) name += " biased";
        if (c.failInDrain) name += " failing drain";
        SCOPED_TRACE(name);
        set.control->babble = c.babble;
        Options o;
        o.models = c.drain;
        o.models.push_back("decoder");
        o.models.push_back("batched");
        o.k = c.k;
        o.projType = c.projType;
        o.logitsType = c.logitsType;
        o.stateful = c.stateful;
        const auto f = folder(o);
        const auto expected = labelLoops(f, c.biased);
        ASSERT_FALSE(expected.ids.empty());

        auto r = loaded(f);
        if (c.biased) r->setCustomVocabulary({abc()});
        if (c.failInDrain) {
            // Frame 5 of chunk 2 is a hit, so its per-step call is the drain's.
            set.control->failChunk = 2;
            set.control->failFrame = 5;
        }
        const std::int64_t batchedBefore = set.control->batchedCalls;
        const auto got = stream(*r, c.failInDrain);
        EXPECT_EQ(set.control->failChunk, -1);
        EXPECT_EQ(got.ids, expected.ids);
        EXPECT_EQ(timeline(got.timings), timeline(expected.timings));
        EXPECT_EQ(got.text, expected.text);
        EXPECT_GT(r->specWindowsHitNonBlank(), 0);
        EXPECT_EQ(r->specWindowsTotal(), r->specWindowsAllBlank() + r->specWindowsHitNonBlank());
        EXPECT_EQ(set.control->batchedCalls - batchedBefore, r->specWindowsTotal());
        set.control->babble = false;
        set.control->failChunk = -1;
    }
}

// All blank: ceil(T / K) windows of one decoder step and one batched call, the last covering
// T - (ceil(T / K) - 1) K frames, rows past a window's end zero; no token, no state change.
TEST_F(SpeculativeWindows, SilenceCostsTwoCallsPerWindow) {
    struct Case {
        std::int64_t frames, k;
        std::vector<std::int64_t> rows;
    };
    set.control->silent = true;
    for (const auto& c : std::vector<Case>{{14, 8, {8, 6}}, {14, 3, {3, 3, 3, 3, 2}}, {3, 8, {3}}, {14, 1, std::vector<std::int64_t>(14, 1)}}) {
        SCOPED_TRACE("T=" + std::to_string(c.frames) + " K=" + std::to_string(c.k));
        Options o;
        o.models = {"b1", "decoder", "batched"};
        o.frames = c.frames;
        o.k = c.k;
        auto r = loaded(folder(o));
        {
            std::lock_guard lock(set.control->mutex);
            set.control->windowRows.clear();
        }
        const std::int64_t decoderBefore = set.control->decoderCalls, stepBefore = set.control->stepCalls;
        r->process(std::vector<float>(toneChunk * 2, 0.01f));
        const auto windows = static_cast<std::int64_t>(c.rows.size());
        EXPECT_EQ(set.control->decoderCalls - decoderBefore, 2 * windows);
        EXPECT_EQ(set.control->stepCalls - stepBefore, 0);
        auto expectedRows = c.rows;
        expectedRows.insert(expectedRows.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(windowRows(), expectedRows);
        EXPECT_EQ(r->specWindowsAllBlank(), 2 * windows);
        EXPECT_EQ(r->specWindowsHitNonBlank(), 0);
        EXPECT_TRUE(r->accumulatedTokenIds().empty());
        EXPECT_EQ(r->absoluteFrameBase(), 2 * c.frames);
    }
    std::lock_guard lock(set.control->mutex);
    EXPECT_FALSE(set.control->paddingDirty);
}

// A reload with another K remakes the batch buffer: the batched joint declares [1, K, 640] and
// answers K rows, so a buffer of the old size would be refused or misread.
TEST_F(SpeculativeWindows, AChangedWindowRemakesTheBatchBuffer) {
    Options eight;
    eight.models = {"b1", "decoder", "batched"};
    Options three = eight;
    three.k = 3;
    const auto f8 = folder(eight), f3 = folder(three);
    const auto expected = labelLoops(f8);
    auto r = loaded(f8);
    EXPECT_EQ(stream(*r).ids, expected.ids);
    r->loadModels(f3);
    r->reset();
    const std::int64_t windowsBefore = r->specWindowsTotal();
    const auto again = stream(*r);
    EXPECT_EQ(again.ids, expected.ids);
    EXPECT_EQ(timeline(again.timings), timeline(expected.timings));
    EXPECT_GT(r->specWindowsTotal(), windowsBefore);
    const auto rows = windowRows();
    EXPECT_LE(*std::max_element(rows.end() - 5, rows.end()), 3);
}

// A missing output fails the chunk with the step's text; the chunk stays pending, undone whole.
TEST_F(SpeculativeWindows, AMissingOutputFailsTheChunkWithItsText) {
    struct Case {
        std::vector<std::string> models;
        std::set<std::string> omit;
        std::string text;
        Options shape = {};
        // The decoder call, after loading, that leaves "decoder_out" out: 1 is the first drain's
        // (frame 1 of chunk 0 is a hit in the first window).
        std::int64_t decoderCallLeftOut = -1;
    };
    Options narrow;
    narrow.projChannels = 64;
    Options fewRows;
    fewRows.batchedLogitRows = 2;
    const std::vector<Case> cases{
        {{"b1"}, {"decoder:c_out"}, "Speculative decoder failed"},
        {{"b1"}, {"batched:logits"}, "Speculative joint_noencproj_batched failed"},
        {{"b3"}, {"b3:logits"}, "Drain B3+B1 failed"},
        {{"b2"}, {"b2:token_id"}, "Drain B2 failed"},
        {{"b1"}, {"b1:c_out"}, "Drain B1 failed"},
        {{"joint"}, {"joint:logits"}, "Drain joint failed"},
        {{"joint"}, {}, "Drain decoder failed", {}, 1},
        {{"b1"}, {}, "\"encoder_proj\"", narrow},
        {{"b1"}, {}, "\"logits\"", fewRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Options o = c.shape;
        o.models = c.models;
        o.models.push_back("decoder");
        o.models.push_back("batched");
        o.omit = c.omit;
        auto r = loaded(folder(o));
        const std::int64_t batchedBefore = set.control->batchedCalls;
        if (c.decoderCallLeftOut >= 0) set.control->decoderLeavesOutAt = set.control->decoderCalls + c.decoderCallLeftOut;
        try {
            r->process(std::vector<float>(toneChunk, 0.01f));
            ADD_FAILURE() << "the chunk decoded";
        } catch (const ASRError& e) {
            EXPECT_NE(e.message().find(c.text), std::string::npos) << e.message();
        }
        set.control->decoderLeavesOutAt = -1;
        if (c.omit.contains("decoder:c_out")) {
            EXPECT_EQ(set.control->batchedCalls, batchedBefore);
        }
        if (c.decoderCallLeftOut >= 0) {
            EXPECT_EQ(set.control->batchedCalls, batchedBefore + 1);
        }
        EXPECT_EQ(r->pendingSampleCount(), toneChunk);
        EXPECT_TRUE(r->accumulatedTokenIds().empty());
        EXPECT_EQ(r->processedChunks(), 0);
    }
}

// A chunk whose encoder gives no frames calls no decoder-side model on either path, emits nothing
// and calls no partial callback, yet counts as processed; the next chunk's times follow on from the
// frames there were.
TEST_F(SpeculativeWindows, AChunkWithoutFramesCallsNoDecoderSideModel) {
    Options o;
    o.models = {"b1", "decoder", "batched"};
    o.openFrames = true;
    const auto f = folder(o);
    std::vector<std::vector<std::string>> timelines;
    for (const bool speculative : {false, true}) {
        SCOPED_TRACE(speculative ? "speculative" : "label loops");
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", speculative ? std::nullopt : std::optional<std::string>("0"));
        auto r = loaded(f);
        std::atomic<int> partials{0};
        r->setPartialCallback([&](const std::string&) { ++partials; });
        set.control->emptyChunk = 1;
        const std::vector<float> chunk(toneChunk, 0.01f);
        r->process(chunk);
        ASSERT_EQ(r->absoluteFrameBase(), 14);
        const std::int64_t encoderBefore = set.control->encoderCalls, decoderBefore = set.control->decoderCalls,
                           stepBefore = set.control->stepCalls, batchedBefore = set.control->batchedCalls,
                           windowsBefore = r->specWindowsTotal();
        const auto ids = r->accumulatedTokenIds();
        const int partialsBefore = partials;

        r->process(chunk);
        EXPECT_EQ(set.control->encoderCalls, encoderBefore + 1);
        EXPECT_EQ(set.control->decoderCalls, decoderBefore);
        EXPECT_EQ(set.control->stepCalls, stepBefore);
        EXPECT_EQ(set.control->batchedCalls, batchedBefore);
        EXPECT_EQ(r->specWindowsTotal(), windowsBefore);
        EXPECT_EQ(r->accumulatedTokenIds(), ids);
        EXPECT_EQ(partials, partialsBefore);
        EXPECT_EQ(r->processedChunks(), 2);
        EXPECT_EQ(r->absoluteFrameBase(), 14);
        EXPECT_EQ(r->pendingSampleCount(), 0);

        // Chunk 2's frame 0 answers 6: at frame 14 of the stream.
        r->process(chunk);
        EXPECT_EQ(r->absoluteFrameBase(), 28);
        const auto timings = r->finishWithTokenTimings().timings;
        const auto sixth = std::find_if(timings.begin(), timings.end(),
                                        [](const TokenTiming& t) { return t.startTime > 1.08; });
        ASSERT_NE(sixth, timings.end());
        EXPECT_EQ(sixth->tokenId, 6);
        EXPECT_DOUBLE_EQ(sixth->startTime, 14 * 0.08);
        timelines.push_back(timeline(timings));
        set.control->emptyChunk = -1;
    }
    EXPECT_EQ(timelines[0], timelines[1]);
}

// The path is on unless the switch says "0", "false" or "no"; without a projection it cannot run.
TEST_F(SpeculativeWindows, TheSwitchAndTheProjectionDecideThePath) {
    Options o;
    o.models = {"b1", "decoder", "batched"};
    const auto f = folder(o);
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, true}, {"1", true}, {"", true}, {"NO", false}, {"False", false}, {"0", false}}) {
        SCOPED_TRACE(c.value.value_or("unset"));
        auto r = loaded(f);
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", c.value);
        r->process(std::vector<float>(toneChunk, 0.01f));
        EXPECT_EQ(r->specWindowsTotal() > 0, c.on);
    }
    env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", std::nullopt);
    o.omit = {"encoder:encoder_proj"};
    auto r = loaded(folder(o));
    r->process(std::vector<float>(toneChunk, 0.01f));
    EXPECT_EQ(r->specWindowsTotal(), 0);
    EXPECT_FALSE(r->accumulatedTokenIds().empty());
}

}  // namespace speculative_tests
