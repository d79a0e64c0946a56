/*
 * Drives the state engine through a twin model written to disk, and checks how it prefills,
 * generates, saves and restores its key and value buffers. The fixture loads one model folder
 * twice, once per function, and hands the pair to an engine that tracks its own position in a
 * 512-row cache. A typical test fills rows with prefill, then looks at the position, a snapshot or
 * a generate result. Other tests call the static converters directly, without an engine. The last
 * one goes through the session internals to check voice data before it reaches the model.
 */
#include <gtest/gtest.h>

#include "Caught.h"
#include "PocketTtsTwinRig.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSession.h"
#include "Vocalith/synthesis/pockettts/PocketTtsStateEngine.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsTwinPack.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {
namespace {

using namespace testrig;
using Engine = PocketTtsStateEngine;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using StateCase = Engine::StateError::Case;

class PocketTtsStateEngineTest : public ::testing::Test {
protected:
    // Loads the same folder under two function names, so the pair comes from one model on disk.
    // The twin reports 1 as its end-of-speech value at position 7 and neverEos elsewhere. The
    // options are taken by value because the recording pointer is set here for whichever options
    // the caller passes.
    PocketTtsStateModels models(kit::StateTwinOptions options = {}) {
        options.prefillCalls = &prefills;
        const auto folder = dir / ("state" + std::to_string(next++) + ".mlmodelc");
        kit::writeStateTwin(folder, [](std::int64_t p) { return p == 7 ? 1.0f : neverEos; }, options);
        platform::ml::MLModelConfiguration prefill, generate;
        prefill.functionName = "prefill";
        generate.functionName = "generate";
        return {loadMLModel(folder, prefill), loadMLModel(folder, generate)};
    }
    static Engine::StateError stateError(const std::function<void()>& body) { return caught<Engine::StateError>(body); }

    testsupport::TempDir dir{"state"};
    // Row count of each prefill call, in call order. Models made by one fixture share it, so tests
    // clear it before the calls they want to count.
    std::vector<std::int64_t> prefills;
    // Gives each call of models its own folder name, so a test can build several twins without
    // overwriting one still in use.
    int next = 0;
};

// Row r starts with r + 1 and is zero elsewhere, so a value found in a buffer tells which input
// row it came from, and a written row 0 differs from an empty one.
std::vector<float> rows(std::int64_t count) {
    std::vector<float> out(static_cast<std::size_t>(count * 1024), 0.0f);
    for (std::int64_t r = 0; r < count; ++r) out[static_cast<std::size_t>(r * 1024)] = static_cast<float>(r + 1);
    return out;
}

TEST_F(PocketTtsStateEngineTest, PrefillBlocksAndPosition) {
    for (const bool reported : {true, false}) {
        kit::StateTwinOptions options;
        // The position has to come out the same whether or not the model reports a new one, so
        // both variants run the same checks.
        options.newPosition = reported;
        options.layers = 2;
        Engine engine(models(options), 2);
        prefills.clear();
        // No rows means no model call at all, and the position stays at 0.
        engine.prefill({}, 0);
        EXPECT_TRUE(prefills.empty());
        EXPECT_EQ(engine.position(), 0.0f);
        // 300 rows are cut into a full block of 256 and a rest of 44.
        engine.prefill(rows(300), 300);
        EXPECT_EQ(prefills, (std::vector<std::int64_t>{256, 44}));
        EXPECT_EQ(engine.position(), 300.0f);
        // The second block starts at row 256.
        const auto snap = engine.snapshot();
        // With 1024 values to a row, this index is the first value of row 256, which rows() filled
        // with 256 + 1 = 257. Layer 1 is read to show that the second layer is written too.
        EXPECT_EQ(platform::ml::halfToFloat(snap.kBuffers[1][256 * 1024]), 257.0f);
    }
}

TEST_F(PocketTtsStateEngineTest, CapacityBeforeAnyCall) {
    kit::StateTwinOptions options;
    options.layers = 1;
    Engine engine(models(options), 1);
    // 512 rows fill the cache to its last position, so even a single further row or step has no
    // room.
    engine.prefill(rows(512), 512);
    prefills.clear();
    EXPECT_ANY_THROW(engine.generate(std::vector<float>(32), std::vector<float>(32)));
    EXPECT_ANY_THROW(engine.prefill(rows(1), 1));
    // The refused prefill must not have reached the model, and neither failed call may move the
    // position.
    EXPECT_TRUE(prefills.empty());
    EXPECT_EQ(engine.position(), 512.0f);
}

TEST_F(PocketTtsStateEngineTest, GenerateReadsItsOutputs) {
    kit::StateTwinOptions options;
    options.layers = 1;
    Engine engine(models(options), 1);
    // Seven rows put the next step at position 7, the one place where the fixture's twin reports 1
    // as end of speech.
    engine.prefill(rows(7), 7);
    std::vector<float> noise(32, 0.5f);
    const auto [eos, latent] = engine.generate(std::vector<float>(32, 2.0f), noise);
    EXPECT_EQ(eos, 1.0f);
    ASSERT_EQ(latent.size(), 32u);
    // The first value is 7 above the noise of 0.5 and the last one equals the noise, so both ends
    // of the 32 values are checked. The step then moves the position from 7 to 8.
    EXPECT_EQ(latent[0], 7.5f);
    EXPECT_EQ(latent[31], 0.5f);
    EXPECT_EQ(engine.position(), 8.0f);
    // A short input is refused rather than leaving the rest of the input unfilled.
    EXPECT_EQ(processingFailure([&] { engine.generate(std::vector<float>(31), noise); }),
              "state generate needs 32 values of sequence and latent_init, got 31 and 32");

    struct Case {
        kit::StateTwinOptions options;
        std::string missing;
    };
    // An output that is too short is reported just like one that is absent: as missingOutput with
    // the output's name.
    std::vector<Case> cases(3);
    cases[0].options.latentCount = 16;  // shorter than the 32 values read
    cases[0].missing = "latent_final";
    cases[1].options.omitOutputs = {"latent_final"};
    cases[1].missing = "latent_final";
    cases[2].options.omitOutputs = {"is_eos"};
    cases[2].missing = "is_eos";
    for (auto& c : cases) {
        c.options.layers = 1;
        Engine broken(models(c.options), 1);
        const auto e = stateError([&] { broken.generate(noise, noise); });
        EXPECT_EQ(e.errorCase(), StateCase::missingOutput);
        EXPECT_EQ(e.name(), c.missing);
    }
}

TEST_F(PocketTtsStateEngineTest, ReadFloatsConvertsEveryElementType) {
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32, MLMultiArrayDataType::float64,
                            MLMultiArrayDataType::int32}) {
        const auto array = MLMultiArray::make({1, 4}, type);
        // Gives -3, -1, 1 and 3, which the four types hold exactly, so the comparison needs no
        // tolerance and covers negative values.
        for (int i = 0; i < 4; ++i) array->setValue(i, i * 2 - 3);
        EXPECT_EQ(Engine::readFloats(*array, 4, "x"), (std::vector<float>{-3, -1, 1, 3})) << static_cast<int>(type);
        EXPECT_TRUE(Engine::readFloats(*array, 0, "x").empty());
        // Asking for 5 of 4 values is an error, not a read past the end or a shorter result.
        EXPECT_EQ(stateError([&] { Engine::readFloats(*array, 5, "x"); }).errorCase(), StateCase::missingOutput);
    }
}

TEST_F(PocketTtsStateEngineTest, SnapshotsRoundTrip) {
    kit::StateTwinOptions options;
    options.layers = 2;
    Engine engine(models(options), 2);
    engine.prefill(rows(9), 9);
    const auto saved = engine.snapshot();
    engine.reset();
    EXPECT_EQ(engine.position(), 0.0f);
    // Shows that reset changed the captured state, so the equality further down has to come from
    // restore.
    EXPECT_NE(engine.snapshot(), saved);
    engine.restore(saved);
    EXPECT_EQ(engine.snapshot(), saved);
    EXPECT_EQ(engine.position(), 9.0f);
}

TEST_F(PocketTtsStateEngineTest, VoiceSnapshots) {
    PocketTtsVoiceCacheSnapshot voice;
    voice.cacheSeqLen = 125;
    // A layer holds 125 rows of 1024 key values and as many value entries, 2 x 125 x 1024 = 256000
    // floats in one vector.
    for (int l = 0; l < 6; ++l) voice.layers.push_back({std::vector<float>(125 * 2048, 1.5f), 125});
    const auto snap = Engine::makeFp16Snapshot(voice, 125, 6);
    EXPECT_EQ(snap.position, 125.0f);
    ASSERT_EQ(snap.kBuffers.size(), 6u);
    for (const auto& buffers : {snap.kBuffers, snap.vBuffers})
        for (const auto& b : buffers) {
            ASSERT_EQ(b.size(), 524288u);
            // The last filled entry: 125 x 1024 = 128000 values go into each buffer of 512 x 1024
            // = 524288, and the rest must be zero.
            EXPECT_EQ(platform::ml::halfToFloat(b[127999]), 1.5f);
            EXPECT_TRUE(std::all_of(b.begin() + 128000, b.end(), [](std::uint16_t h) { return h == 0; }));
        }
    EXPECT_EQ(processingFailure([&] { Engine::makeFp16Snapshot(voice, 125, 24); }),
              "voice snapshot layer count 6 != model layer count 24");
    // The layers here also have the wrong size for 513 rows, so the message shows that capacity is
    // checked before the layer sizes.
    EXPECT_EQ(processingFailure([&] { Engine::makeFp16Snapshot(voice, 513, 6); }), "voice snapshot seqLen 513 exceeds capacity 512");
    // One float short is enough to be refused, and the message counts layers from 0.
    voice.layers[2].cache = voice.layers[2].cache.first(255999);
    EXPECT_EQ(processingFailure([&] { Engine::makeFp16Snapshot(voice, 125, 6); }),
              "voice snapshot layer 2 has 255999 floats, expected 256000");
}

TEST_F(PocketTtsStateEngineTest, StateLayouts) {
    struct Case {
        std::string label;
        kit::StateTwinOptions options;
        StateCase error;
        std::string name;
        std::int64_t actual = 0;
    };
    std::vector<Case> cases(3);
    cases[0] = {"262,144 elements", {}, StateCase::stateBufferMismatch, "k_cache0", 262144};
    // 256 x 1024 = 262144 elements, half of the 524288 that a buffer must have.
    cases[0].options.stateShape = {256, 1024};
    cases[1] = {"float32", {}, StateCase::unsupportedStateLayout, "k_cache0"};
    cases[1].options.stateType = MLMultiArrayDataType::float32;
    cases[2] = {"a missing buffer", {}, StateCase::unsupportedStateLayout, "v_cache1"};
    cases[2].options.omitLastValueCache = true;
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With two layers the last value cache is v_cache1, the name the third case expects.
        c.options.layers = 2;
        // Construction accepts these layouts; the error comes only when reset touches the buffers.
        Engine engine(models(c.options), 2);
        const auto e = stateError([&] { engine.reset(); });
        EXPECT_EQ(e.errorCase(), c.error);
        EXPECT_EQ(e.name(), c.name);
        if (c.error == StateCase::stateBufferMismatch) {
            EXPECT_EQ(e.expected(), 524288);
            EXPECT_EQ(e.actual(), c.actual);
        }
        // A snapshot takes each buffer at its own size; only its type and presence are checked.
        if (c.error == StateCase::unsupportedStateLayout) {
            EXPECT_EQ(stateError([&] { (void)engine.snapshot(); }).name(), c.name);
        }
    }
}

TEST_F(PocketTtsStateEngineTest, StridedBuffersOfAnyRank) {
    for (const auto& [shape, strides] : std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>>{
             {{4, 3, 5}, {20, 6, 1}},                       // padded rows
             {{2, 2, 3, 2, 2}, {64, 32, 8, 3, 1}},          // padding in two dimensions
             {{2, 3, 4, 5}, {60, 20, 5, 1}}}) {             // contiguous
        std::int64_t count = 1;
        for (const auto d : shape) count *= d;
        // The storage spans the strides, not the element count: the first shape has 60 elements in
        // 4 x 20 = 80 slots. The filler matches none of the source values, so a read that strays
        // into padding shows up.
        std::vector<std::uint16_t> storage(static_cast<std::size_t>(shape[0] * strides[0]), 0xFFFF);
        const auto buffer = MLMultiArray::make(storage.data(), shape, MLMultiArrayDataType::float16, strides);
        std::vector<std::uint16_t> source(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) source[static_cast<std::size_t>(i)] = platform::ml::floatToHalf(static_cast<float>(i));
        Engine::writeStateArray(*buffer, "k_cache0", source);
        // Element i in logical order must hold i whatever the strides are. The largest count is
        // 120, and half precision holds integers that small exactly.
        for (std::int64_t i = 0; i < count; ++i) EXPECT_EQ(buffer->value(i), static_cast<double>(i));
        EXPECT_EQ(Engine::readStateArray(*buffer, "k_cache0"), source);
    }
}

TEST_F(PocketTtsStateEngineTest, SessionVoiceSnapshotChecksTheBosLength) {
    testsupport::TempDir pack{"statepack"};
    kit::writeConstantsPack(pack.path());
    auto bundle = PocketTtsConstantsLoader::load(pack.path());
    // Halves the row before the bundle is moved into its shared, const form, after which it could
    // no longer be changed.
    bundle.bosBeforeVoice->resize(512);
    PocketTtsSession::Internals internals;
    internals.constants = std::make_shared<const PocketTtsConstantsBundle>(std::move(bundle));
    PocketTtsVoiceData voice;
    voice.promptLength = 2;
    voice.audioPrompt.assign(2048, 0.5f);
    internals.stateVoiceData = std::make_shared<const PocketTtsVoiceData>(voice);
    kit::StateTwinOptions options;
    Engine engine(models(options), 6);
    EXPECT_EQ(processingFailure([&] { internals.stateVoiceSnapshotFor(engine); }),
              "bos_before_voice has 512 floats, expected 1024");
    // The length check comes before any model call.
    EXPECT_TRUE(prefills.empty());
    voice.audioPrompt.resize(1024);  // shorter than its promptLength
    // The earlier shared voice is a copy, so resizing the local one does not reach it and a new
    // one has to be made. The constants are loaded afresh as well, so that only the prompt is
    // wrong this time.
    internals.stateVoiceData = std::make_shared<const PocketTtsVoiceData>(voice);
    internals.constants = std::make_shared<const PocketTtsConstantsBundle>(PocketTtsConstantsLoader::load(pack.path()));
    EXPECT_EQ(processingFailure([&] { internals.stateVoiceSnapshotFor(engine); }),
              "audioPrompt has 1024 floats, fewer than promptLength 2 x 1024");
}

}  // namespace
}  // namespace vocalith
