/*
 * Checks how a compute-unit override is read from an environment variable and how output arrays
 * are allocated ahead of model predictions. The override tests compare both the returned
 * configuration and the captured log. The backing tests load scripted models that only declare
 * outputs. There prepareOutputBackings builds options for fixed-shape outputs other than decoder
 * state, and NemotronStateBackings::assign then adds or removes its pooled arrays in those same
 * options, so it has to run again before each prediction. Which arrays a pool may reuse depends on
 * the shared pointers the tests keep.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/nemotron/multilingual/NemotronComputeUnits.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

TEST(ComputeUnitsOverride, ValuesUnitsAndLines) {
    const char* variable = "VOCALITH_TEST_CU";
    MLModelConfiguration base;
    base.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    // The CPU_AND_NE row asks for the units the base already has, so only this flag can tell a
    // returned base from a new configuration that carries just the units.
    base.allowLowPrecisionAccumulationOnGPU = true;
    const AppLogger logger("ComputeUnitsTest");
    const struct {
        std::optional<std::string> value;
        std::optional<MLComputeUnits> units;  // none: the base comes back
        // The expected log line, where empty means that nothing may be logged. The value appears
        // upper-cased and the units as their raw number, so "cpu" is reported as CPU and 0.
        std::string line;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {"cpu", MLComputeUnits::cpuOnly, "VOCALITH_TEST_CU=CPU \u2192 MLComputeUnits.0"},
        {"CPU_ONLY", MLComputeUnits::cpuOnly, "VOCALITH_TEST_CU=CPU_ONLY \u2192 MLComputeUnits.0"},
        {"cpu_and_gpu", MLComputeUnits::cpuAndGPU, "VOCALITH_TEST_CU=CPU_AND_GPU \u2192 MLComputeUnits.1"},
        {"All", MLComputeUnits::all, "VOCALITH_TEST_CU=ALL \u2192 MLComputeUnits.2"},
        {"CPU_AND_NE", MLComputeUnits::cpuAndNeuralEngine, "VOCALITH_TEST_CU=CPU_AND_NE \u2192 MLComputeUnits.3"},
        {"gpu", std::nullopt, "Unknown value for VOCALITH_TEST_CU: GPU; ignoring"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env;
        env.set(variable, c.value);
        // Opened anew for each row, so the messages read below belong to this row's call alone.
        platform::log::ScopedCapture log;
        const auto configuration = computeUnitsOverride(variable, base, logger);
        if (c.units) {
            MLModelConfiguration expected;  // only the units: nothing else of the base
            expected.computeUnits = *c.units;
            EXPECT_EQ(configuration, expected) << c.line;
        } else {
            EXPECT_EQ(configuration, base) << c.line;
        }
        const auto messages = log.messages("ComputeUnitsTest");
        // The whole list is compared, so a second message fails the row just as a missing one
        // does.
        EXPECT_EQ(messages, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST(ComputeUnitsOverride, UnrecognisedValuesKeepTheirSpacesInTheWarning) {
    test::ScopedEnv env;
    // The value is upper-cased but not trimmed, so " CPU" matches no known name. The expected
    // warning therefore has two spaces after the colon, one from the message and one from the
    // value.
    env.set("VOCALITH_TEST_CU", " cpu");
    platform::log::ScopedCapture log;
    const AppLogger logger("ComputeUnitsTest");
    EXPECT_EQ(computeUnitsOverride("VOCALITH_TEST_CU", {}, logger), MLModelConfiguration{});
    EXPECT_EQ(log.messages("ComputeUnitsTest"), (std::vector<std::string>{"Unknown value for VOCALITH_TEST_CU:  CPU; ignoring"}));
}

namespace {

// Writes a model folder with a single one-element input and the given outputs, then loads it. The
// scripted body is empty because these tests read only the declared outputs and never run a
// prediction.
std::shared_ptr<platform::ml::MLModel> modelWithOutputs(const std::filesystem::path& folder,
                                                        const std::vector<testkit::StandInFeature>& outputs) {
    // A static initialiser runs once per process, so the script is registered a single time
    // however many models are loaded.
    static const bool registered = [] {
        platform::ml::registerScriptedModel("backings-standin", [](platform::ml::ScriptedCall&) {});
        return true;
    }();
    (void)registered;
    testkit::writeScriptedModelFolder(folder, "backings-standin", {{"x", platform::ml::MLMultiArrayDataType::float32, {1}}},
                                      outputs);
    return platform::ml::MLModel::load(folder);
}

}  // namespace

TEST(OutputBackings, EveryOutputButStateAndOpenShapes) {
    using platform::ml::MLMultiArrayDataType;
    testsupport::TempDir dir{"backings"};
    const std::vector<std::int64_t> state{2, 1, 640};
    EXPECT_FALSE(prepareOutputBackings(nullptr));
    const auto stateOnly = modelWithOutputs(dir / "state.mlmodelc", {{"h_out", MLMultiArrayDataType::float32, state},
                                                                     {"c_out", MLMultiArrayDataType::float32, state}});
    // With both state outputs skipped nothing is left to back, and the result is no options at
    // all, not options with an empty map.
    EXPECT_FALSE(prepareOutputBackings(stateOnly.get()));

    const auto decoder = modelWithOutputs(
        dir / "decoder.mlmodelc", {{"h_out", MLMultiArrayDataType::float32, state},
                                   {"c_out", MLMultiArrayDataType::float32, state},
                                   {"decoder_out", MLMultiArrayDataType::float32, {1, 640, 1}},
                                   {"logits", MLMultiArrayDataType::float16, {1, 1, 1, 9}},
                                   {"encoded", MLMultiArrayDataType::float32, {1, 1024, -1}}});  // open: no backing
    const auto options = prepareOutputBackings(decoder.get());
    ASSERT_TRUE(options);
    // Five outputs are declared; the two states and the open-shaped "encoded" drop out, which
    // leaves "decoder_out" and "logits". The assertion stops the test before the lookups below.
    ASSERT_EQ(options->outputBackings.size(), 2u);
    const auto& out = *options->outputBackings.at("decoder_out");
    EXPECT_EQ(out.shape(), (std::vector<std::int64_t>{1, 640, 1}));
    EXPECT_EQ(out.dataType(), MLMultiArrayDataType::float32);
    // The array takes the declared type, so a half-precision output is not widened to float32.
    EXPECT_EQ(options->outputBackings.at("logits")->dataType(), MLMultiArrayDataType::float16);
}

// The state outputs get arrays that nothing else holds, whatever the caller kept of earlier calls;
// only declared fixed-shape outputs get one, and beyond the pool's bound the model makes its own.
TEST(StateBackings, HandOutOnlyArraysNoOneElseHolds) {
    using platform::ml::MLMultiArrayDataType;
    testsupport::TempDir dir{"state-backings"};
    const std::vector<std::int64_t> state{2, 1, 3};
    // One output of each kind: "logits" is no state and keeps its own backing, "h_out" is a state
    // of fixed shape, and "c_out" is a state whose last dimension is open.
    const auto model = modelWithOutputs(dir / "step.mlmodelc", {{"logits", MLMultiArrayDataType::float32, {1, 4}},
                                                                {"h_out", MLMultiArrayDataType::float16, state},
                                                                {"c_out", MLMultiArrayDataType::float32, {2, 1, -1}}});
    auto options = prepareOutputBackings(model.get());
    ASSERT_TRUE(options);
    // Held to show that assign leaves entries it does not manage pointing at the same array.
    const auto logits = options->outputBackings.at("logits");
    NemotronStateBackings backings;

    backings.assign(*model, options);
    auto first = options->outputBackings.at("h_out");
    EXPECT_EQ(first->shape(), state);
    EXPECT_EQ(first->dataType(), MLMultiArrayDataType::float16);
    EXPECT_FALSE(options->outputBackings.contains("c_out"));  // open shape
    EXPECT_EQ(options->outputBackings.at("logits"), logits);

    // Kept (as a decoder state keeps an accepted step's): never handed out again while held.
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> kept{first};
    // Fifteen more arrays beside the first make sixteen, the pool's bound here. Each new one is
    // compared by pointer with all those still held.
    for (int i = 0; i < 15; ++i) {
        backings.assign(*model, options);
        const auto next = options->outputBackings.at("h_out");
        for (const auto& k : kept) EXPECT_NE(next, k);
        kept.push_back(next);
    }
    // The options still carry the sixteenth array from the last round. The entry has to be
    // removed, not just left alone, or the next prediction would write into an array that is still
    // held.
    backings.assign(*model, options);
    EXPECT_FALSE(options->outputBackings.contains("h_out"));  // all sixteen held: the model's own

    // Let go of: taken again, the same array.
    const auto* released = kept[3].get();
    kept.erase(kept.begin() + 3);
    backings.assign(*model, options);
    EXPECT_EQ(options->outputBackings.at("h_out").get(), released);

    // A model without state outputs keeps its options as they were.
    const auto plain = modelWithOutputs(dir / "plain.mlmodelc", {{"logits", MLMultiArrayDataType::float32, {1, 4}}});
    std::optional<platform::ml::MLPredictionOptions> none;
    // Empty options stay empty: assign creates them only when it has an array to put in.
    backings.assign(*plain, none);
    EXPECT_FALSE(none);
}

// The encoder's caches, pooled on their own: only the names given are backed, the decoder's state
// is left to the model, and the pool stops at its own bound.
TEST(StateBackings, AnEncoderPoolBacksItsCachesUpToItsBound) {
    using platform::ml::MLMultiArrayDataType;
    testsupport::TempDir dir{"cache-backings"};
    const auto encoder = modelWithOutputs(dir / "encoder.mlmodelc",
                                          {{"encoded", MLMultiArrayDataType::float32, {1, 4, -1}},
                                           {"cache_channel_out", MLMultiArrayDataType::float32, {1, 2, 3, 4}},
                                           {"cache_len_out", MLMultiArrayDataType::int32, {1}},
                                           {"h_out", MLMultiArrayDataType::float32, {2, 1, 3}}});
    // The bound counts arrays over all names together, not for each name. Two backed outputs over
    // two rounds use up the four.
    NemotronStateBackings caches({"cache_channel_out", "cache_time_out", "cache_len_out"}, 4);
    std::optional<platform::ml::MLPredictionOptions> options;
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> kept;
    for (int i = 0; i < 2; ++i) {
        caches.assign(*encoder, options);
        ASSERT_TRUE(options);
        // "cache_time_out" is named but not declared by this model, and "h_out" is declared but
        // not named, so neither gets an entry.
        EXPECT_EQ(options->outputBackings.size(), 2u);
        EXPECT_EQ(options->outputBackings.at("cache_len_out")->dataType(), MLMultiArrayDataType::int32);
        kept.push_back(options->outputBackings.at("cache_channel_out"));
        kept.push_back(options->outputBackings.at("cache_len_out"));
    }
    // The arrays were pushed as channel, length, channel, length, so indices 0 and 2 are the
    // channel caches of the two rounds.
    EXPECT_NE(kept[0], kept[2]);
    // Four arrays, all held: the model makes its own.
    caches.assign(*encoder, options);
    EXPECT_FALSE(options->outputBackings.contains("cache_channel_out"));
    EXPECT_FALSE(options->outputBackings.contains("cache_len_out"));
    // One set let go of: the next prediction takes it.
    const auto* channel = kept[0].get();
    // Drops the first round's pair. The options lost their entries in the call before, so no other
    // holder remains and both arrays are free again.
    kept.erase(kept.begin(), kept.begin() + 2);
    caches.assign(*encoder, options);
    EXPECT_EQ(options->outputBackings.at("cache_channel_out").get(), channel);
}
