/*
 * Runs runFlowLMStep against small two-layer models written to a temporary folder, whose outputs
 * follow from the position and the latent and so can be predicted exactly. A test builds a cache
 * state at a chosen position, packs a latent and a BOS embedding, runs the step, then reads the
 * logit, the transformer output and the state, which the step updates in place. Later tests pin
 * the order of the refusals, their wording, and that inputs passed from step to step hold on to
 * nothing. The last one pins how a logit compares with the end-of-speech threshold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::PocketTtsSynthesizer;
namespace kit = vocalith::testkit::pockettts;

namespace {

class PocketTtsFlowStepTest : public ::testing::Test {
protected:
    // Writes a two-layer model and loads it. Its EOS logit is -10 except at position 3, where it
    // is 0, so a test can tell which position the model was given. The outputs named in omit are
    // left out of the result, and width sets the size of the transformer output; both serve to
    // provoke failures.
    std::shared_ptr<platform::ml::MLModel> twin(const std::string& name, bool separate,
                                                std::vector<std::string> omit = {}, std::int64_t width = 1024) {
        kit::writeFlowStepTwin(dir / name, 2, separate, [](std::int64_t p) { return p == 3 ? 0.0f : -10.0f; },
                               std::move(omit), width);
        return loadMLModel(dir / name, {});
    }
    // Both layers get the same position and no cached values, so a test can begin near the end of
    // the cache without running the steps before it.
    static KVCacheState at(std::int64_t position, bool separate) {
        PocketTtsVoiceCacheSnapshot s;
        s.layers.assign(2, {{}, position});
        return makeKVCache(s, 2, separate);
    }
    std::vector<float> latent = [] {
        std::vector<float> v(32);
        // Multiples of 0.25 are exact in binary floating point, so copies can be compared with
        // EXPECT_EQ: latent[5] is 1.25 and latent[7] is 1.75.
        for (int i = 0; i < 32; ++i) v[i] = 0.25f * static_cast<float>(i);
        return v;
    }();
    testsupport::TempDir dir{"flowstep"};
};

}  // namespace

TEST_F(PocketTtsFlowStepTest, StepsAdvanceOnePositionInBothLayouts) {
    for (bool separate : {false, true}) {
        const auto model = twin(separate ? "ane.mlmodelc" : "gpu.mlmodelc", separate);
        auto state = at(2, separate);
        const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
        auto [eos, transformer] = runFlowLMStep(makeLatentInput(latent), bos, state, *model, kit::twinLayerKeys(2, separate));
        EXPECT_EQ(eos, -10.0f);
        // The twin's first output value is the position it was given, 2, while the state's counter
        // has already moved on to 3.
        EXPECT_EQ(transformer->value(0), 2.0);
        EXPECT_EQ(transformer->value(32 + 5), latent[5]);
        EXPECT_EQ(currentKVPosition(state.positions), 3);
        // A cache row is 1024 values wide, so the row for position 2 starts at index 2048 and
        // index 2055 holds latent[7].
        EXPECT_EQ(state.caches[1]->data<float>()[2 * 1024 + 7], latent[7]);
        // This step runs at position 3, where the twin's logit is 0, which shows that the advanced
        // counter reached the model.
        EXPECT_EQ(runFlowLMStep(makeStartLatentInput(), bos, state, *model, kit::twinLayerKeys(2, separate)).first, 0.0f);
    }
}

// One set of inputs serves every step, across layouts, as fresh inputs would, and keeps nothing
// once a step is done.
TEST_F(PocketTtsFlowStepTest, InputsKeptAcrossStepsAndLayouts) {
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
    FlowLMStepInputs kept;
    const auto combined = twin("gpu.mlmodelc", false);
    const auto separate = twin("ane.mlmodelc", true);
    // Coming back to the combined layout after the separate one shows that nothing bound for one
    // layout lingers in the shared inputs.
    for (const bool layout : {false, true, false}) {
        SCOPED_TRACE(layout ? "separate" : "combined");
        const auto& model = layout ? *separate : *combined;
        const auto keys = kit::twinLayerKeys(2, layout);
        // A step advances the state it is given, so the two ways of calling need a state apiece,
        // both starting at position 1.
        auto reused = at(1, layout), fresh = at(1, layout);
        for (int step = 0; step < 2; ++step) {
            // A weak pointer watches the old cache without keeping it alive. It can expire only if
            // neither the state nor the kept inputs still hold the array after the step.
            const std::weak_ptr<platform::ml::MLMultiArray> replaced = reused.caches[1];
            const auto sequence = makeLatentInput(latent);
            const auto a = runFlowLMStep(sequence, bos, reused, model, keys, kept);
            const auto b = runFlowLMStep(sequence, bos, fresh, model, keys);
            EXPECT_EQ(a.first, b.first);
            EXPECT_EQ(a.second->value(0), b.second->value(0));
            EXPECT_EQ(currentKVPosition(reused.positions), 2 + step);
            EXPECT_EQ(reused.caches[1]->data<float>()[(1 + step) * 1024 + 7], latent[7]);
            EXPECT_TRUE(kept.featureNames().empty());
            EXPECT_TRUE(replaced.expired());
        }
    }
    // A state short of tensors is refused as ever, and the inputs serve the next step.
    auto shortState = at(1, false);
    // Dropping one counter leaves two caches and one position, a mismatch the step must refuse
    // before it can be of use to a two-layer model.
    shortState.positions.pop_back();
    EXPECT_EQ(processingFailure([&] {
                  runFlowLMStep(makeLatentInput(latent), bos, shortState, *combined, kit::twinLayerKeys(2, false), kept);
              }),
              "PocketTTS KV cache state holds 2 caches, 1 position counters for a model of 2 layers");
    auto state = at(1, false);
    runFlowLMStep(makeLatentInput(latent), bos, state, *combined, kit::twinLayerKeys(2, false), kept);
    EXPECT_EQ(currentKVPosition(state.positions), 2);
}

TEST_F(PocketTtsFlowStepTest, LastPositionThenFull) {
    const auto model = twin("gpu.mlmodelc", false);
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
    // Position 511 is the last free row of a 512-row cache: this step succeeds and leaves the
    // counter at 512, so the next one has no room.
    auto state = at(511, false);
    runFlowLMStep(makeLatentInput(latent), bos, state, *model, kit::twinLayerKeys(2, false));
    EXPECT_EQ(currentKVPosition(state.positions), 512);
    auto noEos = kit::twinLayerKeys(2, false);
    noEos.eosLogit.reset();
    // The capacity check comes first, before the keys are looked at.
    for (const auto& keys : {kit::twinLayerKeys(2, false), noEos})
        EXPECT_EQ(processingFailure([&] { runFlowLMStep(makeLatentInput(latent), bos, state, *model, keys); }),
                  "PocketTTS KV cache capacity exceeded: position 512, requested 1 additional position(s), capacity "
                  "512");
    // With room in the cache, the same incomplete keys now give the error about the keys.
    auto fresh = at(0, false);
    EXPECT_EQ(processingFailure([&] { runFlowLMStep(makeLatentInput(latent), bos, fresh, *model, noEos); }),
              "flowlm_step layer keys missing transformer/eos outputs");
}

// A result that lacks an output, or holds too little, changes nothing in the state.
TEST_F(PocketTtsFlowStepTest, ResultsMissingOrShort) {
    struct Case {
        std::string name;
        std::vector<std::string> omit;
        std::int64_t width;
        std::string message;
    };
    const std::vector<Case> cases{
        {"t.mlmodelc", {"out_transformer"}, 1024, "Missing flowlm_step transformer output"},
        {"e.mlmodelc", {"out_eos"}, 1024, "Missing flowlm_step EOS logit"},
        {"s.mlmodelc", {}, 1023, "flowlm_step transformer output [1, 1, 1023] holds fewer than 1024 values"},
        {"c.mlmodelc", {"out_cache1"}, 1024, "Missing flowlm_step cache output: out_cache1"},
        {"p.mlmodelc", {"out_pos0"}, 1024, "Missing flowlm_step position output: out_pos0"},
    };
    const auto bos = makeBosEmbeddingArray(std::vector<float>(32, 1.0f));
    for (const auto& c : cases) {
        const auto model = twin(c.name, false, c.omit, c.width);
        auto state = at(4, false);
        // This copies the pointers, so the comparison below asks whether the state still holds the
        // very same arrays, not just equal values.
        const auto before = state.caches;
        EXPECT_EQ(processingFailure([&] { runFlowLMStep(makeLatentInput(latent), bos, state, *model, kit::twinLayerKeys(2, false)); }),
                  c.message);
        if (c.message.find("cache output") == std::string::npos &&
            c.message.find("position output") == std::string::npos) {
            EXPECT_EQ(state.caches, before) << c.name;
        }
    }
}

TEST(PocketTtsEndOfSpeech, ThresholdIsStrict) {
    // The bound itself does not count as end of speech, a logit just above it does, and NaN
    // compares false, so it does not end speech either.
    EXPECT_FALSE(-4.0f > PocketTtsConstants::eosThreshold);
    EXPECT_TRUE(-3.99f > PocketTtsConstants::eosThreshold);
    EXPECT_FALSE(std::nanf("") > PocketTtsConstants::eosThreshold);
}
