/*
 * Checks how the roles of a model's inputs and outputs are worked out from declared names and
 * shapes, with no prediction run. Described writes a model folder from lists of specs and loads
 * it, and the discover functions read the loaded description. Shapes say what kind of output it
 * is, while numbers in the name give its order, through the sort helpers tested first. Layer keys
 * cover caches and position counters; Mimi keys pair the decoder's state inputs with the outputs
 * that feed them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLFeatureSpec;
using platform::ml::MLModel;
namespace Order = vocalith::PocketTtsKeyOrder;

namespace {

using Shape = std::vector<std::int64_t>;
// A cache output holds a keys half and a values half, 512 positions, and 16 x 64 = 1024 floats per
// position. A position counter is a single float.
const Shape cacheShape{2, 1, 512, 16, 64}, positionShape{1};

MLFeatureSpec out(std::string name, Shape shape) {
    return {std::move(name), platform::ml::MLMultiArrayDataType::float32, std::move(shape)};
}

// A model folder declaring these outputs (and inputs), loaded as the store loads models.
struct Described {
    // Declared before the model, so the folder is removed only after this reference to the model
    // is gone.
    testsupport::TempDir dir{"keys"};
    std::shared_ptr<MLModel> model;
    Described(std::vector<MLFeatureSpec> outputs, std::vector<MLFeatureSpec> inputs = {out("x", {1})}) {
        testkit::pockettts::writeDescriptionModel(dir / "m.mlmodelc", std::move(inputs), std::move(outputs));
        model = MLModel::load(dir / "m.mlmodelc");
    }
};

// Layer i gets the odd number 2i + 1, so three caches are numbered 1, 3 and 5. The two counts are
// separate so that a mismatch can be built.
std::vector<MLFeatureSpec> layers(int caches, int positions) {
    std::vector<MLFeatureSpec> outputs;
    for (int i = 0; i < caches; ++i) outputs.push_back(out("new_cache_" + std::to_string(2 * i + 1) + "_a", cacheShape));
    for (int i = 0; i < positions; ++i) outputs.push_back(out("pos" + std::to_string(i), positionShape));
    return outputs;
}

}  // namespace

// The expected layer is (n - 1) / 2 rounded toward zero, for n between new_cache_ and a following
// underscore: 11 gives 5, 1 and 2 both give 0, -1 gives -1. For the smallest 64-bit n the
// subtraction itself would overflow, yet half of n is expected. Numbers beyond 64 bits give no key
// instead of wrapping.
TEST(PocketTtsKeyOrder, SortKeysNeverOverflow) {
    struct Row {
        const char* name;
        std::optional<std::int64_t> trailing, layer;
    };
    const std::optional<std::int64_t> none;
    const Row rows[] = {
        {"pos10", 10, none},
        {"pos", none, none},
        {"new_cache_11_a", none, 5},
        {"new_cache_1_x", none, 0},
        {"new_cache_2_x", none, 0},
        {"new_cache_3_x", none, 1},
        {"new_cache_5", 5, none},
        {"new_cache_+7_b", none, 3},
        {"new_cache_-1_b", none, -1},
        {"new_cache__1", 1, none},
        {"new_cache_99999999999999999999_a", none, none},
        {"new_cache_-9223372036854775808_a", none, std::numeric_limits<std::int64_t>::min() / 2},
        {"x9223372036854775807", std::numeric_limits<std::int64_t>::max(), none},
        {"x9223372036854775808", none, none},
        {"x99999999999999999999999", none, none},
        {"x\u00B2", none, none},          // a number, but no decimal digit
        {"x1\u0663", none, none},         // an Arabic-Indic digit ends the run
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Order::trailingNumber(row.name), row.trailing) << row.name;
        EXPECT_EQ(Order::cacheLayerIndex(row.name), row.layer) << row.name;
    }
    // Numeric order puts pos2 before pos10, which string order would reverse. The name without a
    // number goes last, although an empty std::optional compares less than any value, so comparing
    // the keys directly would put it first.
    std::vector<std::string> positions{"pos", "pos10", "pos2"};
    Order::sortByKey(positions, Order::trailingNumber);
    EXPECT_EQ(positions, (std::vector<std::string>{"pos2", "pos10", "pos"}));
}

TEST(PocketTtsLayerKeys, DiscoversCachesAndPositionsInLayerOrder) {
    std::vector<MLFeatureSpec> outputs;
    for (const char* n : {"new_cache_11_a", "new_cache_1_a", "new_cache_3_a", "new_cache_5_a", "new_cache_7_a", "new_cache_9_a"})
        outputs.push_back(out(n, cacheShape));
    // The counters start at 2 and jump from 6 to 10: their numbers only give an order and need not
    // equal layer indices.
    for (int i : {10, 2, 3, 4, 5, 6}) outputs.push_back(out("pos" + std::to_string(i), positionShape));
    outputs.push_back(out("hidden", {1, 1, 1024}));  // a conditioner ignores it
    outputs.push_back(out("other", {3, 3}));
    const Described conditioner(outputs);
    const auto keys = PocketTtsLayerKeys::discover(*conditioner.model, "cond_prefill", 6, false);
    EXPECT_EQ(keys.cacheKeys, (std::vector<std::string>{"new_cache_1_a", "new_cache_3_a", "new_cache_5_a",
                                                         "new_cache_7_a", "new_cache_9_a", "new_cache_11_a"}));
    EXPECT_EQ(keys.positionKeys, (std::vector<std::string>{"pos2", "pos3", "pos4", "pos5", "pos6", "pos10"}));
    EXPECT_FALSE(keys.vCacheKeys);
    EXPECT_FALSE(keys.transformerOut);
    EXPECT_FALSE(keys.eosLogit);

    // Equal indices go by string order; names without the pattern come last.
    const Described ties({out("kv_cache", cacheShape), out("new_cache_2_x", cacheShape), out("new_cache_1_x", cacheShape),
                          out("new_cache_5", cacheShape), out("p1", positionShape), out("p2", positionShape),
                          out("p3", positionShape), out("p4", positionShape), out("eos", {1, 1, 1}),
                          out("tout", {1, 1, 1024})});
    // new_cache_5 has no layer index for want of a closing underscore, so it sorts with kv_cache
    // behind the numbered names. With the last argument true, the transformer and logit outputs
    // are also required, and are found here by shape under arbitrary names.
    const auto tied = PocketTtsLayerKeys::discover(*ties.model, "flowlm_step", 4, true);
    EXPECT_EQ(tied.cacheKeys, (std::vector<std::string>{"new_cache_1_x", "new_cache_2_x", "kv_cache", "new_cache_5"}));
    EXPECT_EQ(tied.transformerOut, "tout");
    EXPECT_EQ(tied.eosLogit, "eos");
}

TEST(PocketTtsLayerKeys, DiscoveryErrors) {
    using Error = PocketTtsLayerKeys::DiscoveryError;
    const Described fiveCaches(layers(5, 6));
    // The 6 position outputs disagree with the 5 caches too, but the cache count is reported, so
    // it is checked first.
    auto e = caught<Error>([&] { PocketTtsLayerKeys::discover(*fiveCaches.model, "cond_prefill", 6, false); });
    EXPECT_EQ(e.errorCase(), Error::Case::shapeMismatch);
    EXPECT_STREQ(e.what(), "PocketTTS layer-key discovery on cond_prefill: expected 6 cache outputs, found 5");

    const Described fivePositions(layers(6, 5));
    // The transformer and logit outputs are absent as well, yet the position count is what gets
    // reported, so it is checked before them.
    e = caught<Error>([&] { PocketTtsLayerKeys::discover(*fivePositions.model, "flowlm_step", 6, true); });
    EXPECT_EQ(e.errorCase(), Error::Case::positionMismatch);
    EXPECT_STREQ(e.what(), "PocketTTS layer-key discovery on flowlm_step: 6 cache outputs but 5 position outputs");

    auto withoutLogit = layers(6, 6);
    withoutLogit.push_back(out("tout", {1, 1, 1024}));
    const Described noLogit(withoutLogit);
    e = caught<Error>([&] { PocketTtsLayerKeys::discover(*noLogit.model, "flowlm_step", 6, true); });
    EXPECT_EQ(e.errorCase(), Error::Case::missingFlowLMOutputs);
    EXPECT_STREQ(e.what(), "PocketTTS flowlm_step missing flowlm outputs (transformer=true, eos=false)");
}

TEST(PocketTtsLayerKeys, FixedNames) {
    // Fixed names need no model and count from 0. Value names are present even for zero layers,
    // which tells this separate layout from the combined one, where discover left vCacheKeys
    // unset.
    const auto none = PocketTtsLayerKeys::fixedNames(0, false);
    EXPECT_TRUE(none.cacheKeys.empty());
    EXPECT_TRUE(none.positionKeys.empty());
    ASSERT_TRUE(none.vCacheKeys);
    EXPECT_TRUE(none.vCacheKeys->empty());
    EXPECT_FALSE(none.transformerOut);
    EXPECT_FALSE(none.eosLogit);
    const auto two = PocketTtsLayerKeys::fixedNames(2, true);
    EXPECT_EQ(two.cacheKeys, (std::vector<std::string>{"new_k_cache0", "new_k_cache1"}));
    EXPECT_EQ(*two.vCacheKeys, (std::vector<std::string>{"new_v_cache0", "new_v_cache1"}));
    EXPECT_EQ(two.positionKeys, (std::vector<std::string>{"new_position0", "new_position1"}));
    EXPECT_EQ(two.transformerOut, "transformer_out");
    EXPECT_EQ(two.eosLogit, "is_eos");
}

TEST(PocketTtsMimiKeys, PairsStateInputsWithTheirOutputs) {
    const Shape audio{1, 1, 1920}, offset{1}, conv{1, 512, 2};
    const Described decoder(
        {out("audio", audio), out("attn0_offset", offset), out("var_12", offset), out("var_140", conv),
         out("var_88", conv), out("var_999", {7})},
        {out("latent", {1, 32, 1}), out("attn0_offset", offset), out("attn1_offset", offset),
         out("res0_conv0_prev", conv), out("res0_conv1_prev", conv), out("extra_state", {5})});
    // Inputs are paired by equal name first and the rest by shape, taking outputs in numeric
    // order: var_88 goes before var_140, though it is declared after it and string order would
    // reverse them.
    const auto keys = PocketTtsMimiKeys::discover(*decoder.model);
    EXPECT_EQ(keys.audioOutput, "audio");
    // attn0_offset keeps its own output even though var_12 has its shape; var_12 goes to attn1_offset.
    const std::vector<PocketTtsMimiKeys::StatePair> expected{{"attn0_offset", "attn0_offset"},
                                                             {"attn1_offset", "var_12"},
                                                             {"res0_conv0_prev", "var_88"},
                                                             {"res0_conv1_prev", "var_140"}};
    EXPECT_EQ(keys.stateMapping, expected);
    // extra_state has no output of its shape and is left out of the mapping without an error,
    // unlike conv0_prev in the next test.
    EXPECT_EQ(keys.stateShapes.size(), 5u);  // every shaped input but "latent", extra_state included
    EXPECT_EQ(keys.stateShapes.at("extra_state"), Shape{5});
    EXPECT_FALSE(keys.stateShapes.contains("latent"));
}

TEST(PocketTtsMimiKeys, DiscoveryErrors) {
    using Error = PocketTtsMimiKeys::DiscoveryError;
    const Described unmatched({out("audio", {1, 1, 1920}), out("var_1", {1, 64, 3})},
                              {out("latent", {1, 32, 1}), out("conv0_prev", {1, 64, 4})});
    // The shapes differ only in the last dimension, 3 against 4. A near match is not enough, since
    // the output has to fit the input it is fed back into.
    auto e = caught<Error>([&] { PocketTtsMimiKeys::discover(*unmatched.model); });
    EXPECT_EQ(e.errorCase(), Error::Case::unmatchedStateInput);
    EXPECT_STREQ(e.what(), "PocketTTS Mimi decoder: no output of shape [1, 64, 4] for state input 'conv0_prev'");

    // No audio output: fails before any input is looked at (this one could not be paired either).
    const Described silent({out("frame", {1, 1920})}, {out("conv0_prev", {1, 64, 4})});
    // The audio shape must match in full: [1, 1920] has the right number of samples but one
    // dimension too few.
    e = caught<Error>([&] { PocketTtsMimiKeys::discover(*silent.model); });
    EXPECT_EQ(e.errorCase(), Error::Case::missingAudioOutput);
    EXPECT_STREQ(e.what(), "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output");
}
