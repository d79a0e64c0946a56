/*
 * Compares the reusable call objects, which are built once and run frame after frame, with the
 * one-shot functions that do the same work from scratch. A frame goes from the flow step to the
 * flow decoder, whose latent feeds both the Mimi decoder and the next step's input. Both sides
 * start from equal states and equal seeds, so their results must agree frame by frame, and their
 * failures must carry the same message. Further tests check that copied states stay independent
 * and that warmed-up calls allocate no memory. The Mimi call carries its state from frame to
 * frame, and store writes it back before a test reads it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/AllocationCount.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::PocketTtsSynthesizer;
namespace kit = vocalith::testkit::pockettts;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// The decoder's audio is read from "audio", and its output "var_1" becomes the "attn0_offset"
// input of the next frame, a single value.
const PocketTtsMimiKeys frameMimiKeys{"audio", {{"attn0_offset", "var_1"}}, {{"attn0_offset", {1}}}};

// The bits of the first `count` values: the start latent is NaN, and so is what the step copies of it.
std::vector<std::uint32_t> frameValues(const MLMultiArray& array, std::int64_t count) {
    std::vector<std::uint32_t> values;
    // NaN is unequal to itself, so comparing floats would report a difference even between
    // identical arrays; the bit patterns compare equal.
    for (std::int64_t i = 0; i < count; ++i) values.push_back(std::bit_cast<std::uint32_t>(array.data<float>()[i]));
    return values;
}

class PocketTtsFrameCallsTest : public ::testing::Test {
protected:
    // Two layers at the given position with no cached values, in the chosen layout.
    static KVCacheState at(std::int64_t position, bool separate) {
        PocketTtsVoiceCacheSnapshot s;
        s.layers.assign(2, {{}, position});
        return makeKVCache(s, 2, separate);
    }
    testsupport::TempDir dir{"framecalls"};
};

}  // namespace

// Frame after frame, the kept calls give what the one-shot calls give: logits, transformer
// outputs, caches and counters, latents from the same draws, audio and the Mimi state. The voice
// state a chunk starts from is never written, and a replaced cache is let go.
TEST_F(PocketTtsFrameCallsTest, KeptCallsGiveWhatTheOneShotCallsGive) {
    kit::writeFlowDecoderTwin(dir / "flow.mlmodelc");
    kit::writeMimiDecoderTwin(dir / "mimi.mlmodelc");
    const auto flow = loadMLModel(dir / "flow.mlmodelc", {});
    const auto mimi = loadMLModel(dir / "mimi.mlmodelc", {});
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
    for (const bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate" : "combined");
        const std::string name = separate ? "ane.mlmodelc" : "gpu.mlmodelc";
        // Starting from position 1, the five frames run at positions 1 to 5, so the fourth one
        // meets the logit of 0 and the others meet -10.
        kit::writeFlowStepTwin(dir / name, 2, separate, [](std::int64_t p) { return p == 4 ? 0.0f : -10.0f; });
        const auto step = loadMLModel(dir / name, {});
        const auto keys = kit::twinLayerKeys(2, separate);

        const auto voice = at(1, separate);
        // The copies start out sharing the voice's arrays, so a step that wrote into its input
        // would show up in voice, whose position is checked in each frame.
        auto kept = voice, fresh = voice;
        // The folder "nopack" is not created, so the Mimi tensors start from zeros.
        MimiState keptMimi{makeInitialMimiState(dir / "nopack", frameMimiKeys.stateShapes)};
        MimiState freshMimi = keptMimi;
        // Equal seeds keep the two generators in step as long as both decoders take the same
        // number of draws per frame; one draw more or less would shift all later noise.
        SeededRNG keptDraws(7), freshDraws(7);
        // The model and the keys are bound here once, and the state is passed to each run, so one
        // call object can serve several states.
        FrameCalls calls(*step, keys, *flow);
        MimiDecoderCall mimiCall(*mimi, frameMimiKeys, keptMimi);
        // Two separate arrays are needed because the kept side is given its next latent through
        // setLatentInput, while the one-shot side gets a new array per frame.
        auto keptSequence = makeStartLatentInput(), freshSequence = makeStartLatentInput();
        std::vector<float> audio(1920);
        for (int frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(frame);
            const std::weak_ptr<MLMultiArray> replaced = kept.caches[1];
            // Holding the old counter keeps its address from being reused, so the inequality below
            // proves that the step put a different array in the state.
            const auto counter = kept.positions[0];
            const auto [keptLogit, keptOut] = calls.step.run(keptSequence, bos, kept);
            EXPECT_NE(kept.positions[0], counter);  // never written in the array it was read from
            const auto [freshLogit, freshOut] = runFlowLMStep(freshSequence, bos, fresh, *step, keys);
            EXPECT_EQ(keptLogit, freshLogit);
            EXPECT_EQ(frameValues(*keptOut, 1024), frameValues(*freshOut, 1024));
            EXPECT_EQ(currentKVPosition(kept.positions), 2 + frame);
            EXPECT_EQ(currentKVPosition(fresh.positions), 2 + frame);
            // Eight rows cover the positions 1 to 5 written by the five frames, along with
            // untouched rows around them.
            EXPECT_EQ(frameValues(*kept.caches[1], 8 * 1024), frameValues(*fresh.caches[1], 8 * 1024));
            EXPECT_EQ(currentKVPosition(voice.positions), 1);
            EXPECT_EQ(replaced.expired(), frame > 0);  // the first step's is the voice's

            const auto keptLatent = calls.flow.run(*keptOut, keptDraws, 0.7f);
            const auto freshLatent = runFlowDecoder(*freshOut, *flow, freshDraws, 0.7f);
            // The kept call's result is copied into a vector so that the two latents compare value
            // by value.
            EXPECT_EQ(std::vector<float>(keptLatent.begin(), keptLatent.end()), freshLatent);
            // The kept decoder writes into the caller's buffer, whose span type fixes the length
            // at 1920 samples; the one-shot decoder returns a vector.
            mimiCall.run(keptLatent, std::span<float, 1920>(audio.data(), 1920));
            EXPECT_EQ(audio, runMimiDecoder(freshLatent, freshMimi, *mimi, frameMimiKeys));
            // Both sides feed back the latent they have just produced, so a difference in one
            // frame would carry over into the next.
            calls.setLatentInput(keptSequence, keptLatent);
            freshSequence = makeLatentInput(freshLatent);
        }
        // The state carried inside the call has to be stored before the two counters can be
        // compared.
        mimiCall.store(keptMimi);
        EXPECT_EQ(keptMimi.tensors.at("attn0_offset")->value(0), freshMimi.tensors.at("attn0_offset")->value(0));
    }
}

// A copy of a state taken between steps keeps its counters while the original steps on through
// the same kept call, and the copy steps on from where it was.
TEST_F(PocketTtsFrameCallsTest, ACopiedStateKeepsItsCounters) {
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
    kit::writeFlowStepTwin(dir / "step.mlmodelc", 2, false, [](std::int64_t) { return -10.0f; });
    const auto step = loadMLModel(dir / "step.mlmodelc", {});
    const auto keys = kit::twinLayerKeys(2, false);
    FlowLMStepCall call(*step, keys);
    auto state = at(1, false);
    call.run(makeStartLatentInput(), bos, state);
    // The first step moved the counter from 1 to 2, and the copy must stay at 2 while three more
    // steps take the original to 5.
    const auto copy = state;
    for (int frame = 0; frame < 3; ++frame) call.run(makeStartLatentInput(), bos, state);
    EXPECT_EQ(currentKVPosition(state.positions), 5);
    EXPECT_EQ(currentKVPosition(copy.positions), 2);
    // Stepping from the copy goes from 2 to 3 and leaves the original at 5, so the call object
    // remembers no position of its own.
    auto resumed = copy;
    call.run(makeStartLatentInput(), bos, resumed);
    EXPECT_EQ(currentKVPosition(resumed.positions), 3);
    EXPECT_EQ(currentKVPosition(state.positions), 5);
}

// The kept step fails as the one-shot step does, with the same message, and serves the next step.
TEST_F(PocketTtsFrameCallsTest, KeptStepFailsAsTheOneShotStep) {
    struct Case {
        std::string name;
        std::vector<std::string> omit;
        std::int64_t width;
        std::int64_t position;
    };
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
    // Five rows break the model's result: no transformer output, no EOS logit, one value too few,
    // no second cache, no first counter. The last row has a sound model but a full cache at
    // position 512.
    for (const auto& c : std::vector<Case>{{"t.mlmodelc", {"out_transformer"}, 1024, 1},
                                           {"e.mlmodelc", {"out_eos"}, 1024, 1},
                                           {"s.mlmodelc", {}, 1023, 1},
                                           {"c.mlmodelc", {"out_cache1"}, 1024, 1},
                                           {"p.mlmodelc", {"out_pos0"}, 1024, 1},
                                           {"full.mlmodelc", {}, 1024, 512}}) {
        SCOPED_TRACE(c.name);
        kit::writeFlowStepTwin(dir / c.name, 2, false, [](std::int64_t) { return -10.0f; }, c.omit, c.width);
        const auto model = loadMLModel(dir / c.name, {});
        const auto keys = kit::twinLayerKeys(2, false);
        auto keptState = at(c.position, false), freshState = at(c.position, false);
        // The one-shot step supplies the expected text, so the wording need not be repeated here
        // and the two cannot drift apart unnoticed.
        const std::string expected = processingFailure(
            [&] { runFlowLMStep(makeStartLatentInput(), bos, freshState, *model, keys); });
        // Without this check, two empty texts would compare equal and the case would prove
        // nothing.
        ASSERT_FALSE(expected.empty());
        FlowLMStepCall call(*model, keys);
        EXPECT_EQ(processingFailure([&] { call.run(makeStartLatentInput(), bos, keptState); }), expected);
    }

    kit::writeFlowStepTwin(dir / "ok.mlmodelc", 2, false, [](std::int64_t) { return -10.0f; });
    const auto model = loadMLModel(dir / "ok.mlmodelc", {});
    const auto keys = kit::twinLayerKeys(2, false);
    // This one call first meets a state it must refuse and then, at the end of the test, a good
    // one, which shows that a failure leaves it usable.
    FlowLMStepCall call(*model, keys);
    auto shortState = at(1, false);
    shortState.positions.pop_back();
    EXPECT_EQ(processingFailure([&] { call.run(makeStartLatentInput(), bos, shortState); }),
              "PocketTTS KV cache state holds 2 caches, 1 position counters for a model of 2 layers");
    auto noEos = keys;
    noEos.eosLogit.reset();
    auto state = at(1, false);
    // Keys are bound at construction, so the incomplete ones need a call of their own.
    FlowLMStepCall noEosCall(*model, noEos);
    EXPECT_EQ(processingFailure([&] { noEosCall.run(makeStartLatentInput(), bos, state); }),
              "flowlm_step layer keys missing transformer/eos outputs");
    // The same state was just refused by noEosCall; ending at 2 shows that the refusal had not
    // advanced it from 1.
    call.run(makeStartLatentInput(), bos, state);
    EXPECT_EQ(currentKVPosition(state.positions), 2);
}

// Once warm, a frame through the kept calls allocates nothing, in either layout, when the models
// hand back arrays of their own (the zero-cost step's caches, this Mimi decoder's counters).
TEST_F(PocketTtsFrameCallsTest, AWarmFrameAllocatesNothing) {
    // Without the hook the block count would stay at zero and the test would pass without
    // measuring anything.
    ASSERT_NE(testsupport::allocationHookInstalled, 0) << "the sanitizer took no allocation hook";
    // The folder's path in the name keeps this registration apart from those made with other
    // folders.
    const std::string script = "framecalls_mimi_" + dir.path().string();
    // Two arrays made beforehand take turns as the returned counter, so the script needs no new
    // one per call, and the array handed back by one call is not the one overwritten by the next.
    auto counters = std::make_shared<std::vector<std::shared_ptr<MLMultiArray>>>();
    for (int i = 0; i < 2; ++i) counters->push_back(MLMultiArray::make({1}, MLMultiArrayDataType::float32));
    platform::ml::registerScriptedModel(script, [counters, calls = 0](platform::ml::ScriptedCall& call) mutable {
        const double counter = call.input("attn0_offset")[0];
        auto audio = call.output("audio");
        // The latent repeats every 32 samples with the counter added, so the audio depends on both
        // inputs.
        for (std::int64_t j = 0; j < 1920; ++j) audio->setValue(j, call.input("latent")[j % 32] + counter);
        const auto& next = (*counters)[static_cast<std::size_t>(calls++ % 2)];
        next->setValue(0, counter + 1);
        call.setOutput("var_1", next);
    });
    platform::ml::writeScriptedModel(
        dir / "mimi.mlmodelc", script,
        {{"latent", MLMultiArrayDataType::float32, {1, 32}}, {"attn0_offset", MLMultiArrayDataType::float32, {1}}},
        {{"audio", MLMultiArrayDataType::float32, {1, 1, 1920}}, {"var_1", MLMultiArrayDataType::float32, {1}}});
    kit::writeFlowDecoderTwin(dir / "flow.mlmodelc");
    const auto flow = loadMLModel(dir / "flow.mlmodelc", {});
    const auto mimi = loadMLModel(dir / "mimi.mlmodelc", {});
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 0.5f));
    for (const bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate" : "combined");
        const auto folder = dir / (separate ? "ane.mlmodelc" : "gpu.mlmodelc");
        kit::writeZeroCostFlowStep(folder, 2, separate);
        const auto step = loadMLModel(folder, {});
        const auto keys = kit::twinLayerKeys(2, separate);
        auto state = makeEmptyKVCache(2, separate);
        MimiState mimiState{makeInitialMimiState(dir / "nopack", frameMimiKeys.stateShapes)};
        FrameCalls calls(*step, keys, *flow);
        MimiDecoderCall mimiCall(*mimi, frameMimiKeys, mimiState);
        SeededRNG draws(7);
        auto sequence = makeStartLatentInput();
        std::vector<float> audio(1920);
        // One frame in the order the data needs: the step's output conditions the latent, the
        // latent gives the audio, and then it becomes the next step's input.
        const auto frame = [&] {
            const auto [logit, transformer] = calls.step.run(sequence, bos, state);
            const auto latent = calls.flow.run(*transformer, draws, 0.7f);
            mimiCall.run(latent, std::span<float, 1920>(audio.data(), 1920));
            calls.setLatentInput(sequence, latent);
        };
        // Buffers that are made on first use are made here, outside the counted stretch.
        for (int f = 0; f < 3; ++f) frame();
        testsupport::allocatedBlocks = 0;
        // Counting is on for the twenty frames alone, because the test macros may allocate memory
        // themselves.
        testsupport::countingAllocations = true;
        for (int f = 0; f < 20; ++f) frame();
        testsupport::countingAllocations = false;
        EXPECT_EQ(testsupport::allocatedBlocks, 0u);
        // The cache starts empty at position 0, so 3 warm-up frames and 20 counted ones end at 23;
        // the Mimi counter, raised by one per frame, must agree.
        EXPECT_EQ(currentKVPosition(state.positions), 23);
        mimiCall.store(mimiState);
        EXPECT_EQ(mimiState.tensors.at("attn0_offset")->value(0), 23.0);
    }
}
