#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "SortformerFixtures.h"
#include "Vocalith/diarization/sortformer/OfflineSortformerDiarizer.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using Behaviour = testkit::SortformerStandIns::Behaviour;
using Outputs = testkit::SortformerStandIns::Outputs;

TEST(SortformerModelsTest, RecommendedComputeUnits) {
    platform::log::ScopedCapture log;
    using V = SortformerConfig::Variant;
    // Memory is given in units of 2^30 bytes, so that 8.0 lands exactly on the limit and 7.9 just
    // under it.
    const auto gib = [](double g) { return static_cast<std::uint64_t>(g * static_cast<double>(1ull << 30)); };
    // A high-context model again, but palettized: at 4 GiB it still gets all units, so low memory
    // alone does not force the CPU.
    SortformerConfig palettized = SortformerConfig::highContextV2;
    palettized.precision = SortformerConfig::ModelPrecision::palettized;
    struct Case {
        const char* name;
        SortformerConfig config;
        double memory;
        MLComputeUnits units;
    } cases[] = {
        {"high context fp16 below 8 GiB", SortformerConfig::highContextV2_1, 7.9, MLComputeUnits::cpuOnly},
        {"high context fp16 at 8 GiB", SortformerConfig::highContextV2_1, 8.0, MLComputeUnits::all},
        {"palettized", palettized, 4.0, MLComputeUnits::all},
        {"fast", SortformerConfig::fastV2_1, 4.0, MLComputeUnits::all},
        {"no variant", SortformerConfig({}), 4.0, MLComputeUnits::all},
    };
    for (const auto& c : cases) EXPECT_EQ(SortformerModels::recommendedComputeUnits(c.config, gib(c.memory)), c.units) << c.name;
    const auto warnings = log.messages("SortformerModels");
    // One warning for five cases: only the choice that falls back to the CPU is reported.
    ASSERT_EQ(warnings.size(), 1u);
    // Searching from position 0 and expecting 0 tests for a prefix; the rest of the message is
    // left open.
    EXPECT_EQ(warnings[0].rfind("Loading large fp16 highContextV2_1 head on a 7.9GB device with .cpuOnly", 0), 0u);
    (void)V::fastV2;
}

TEST(SortformerModelsTest, InputListsAreCutOrPaddedToTheirArrays) {
    test::SortformerStandIn standIn("fill", Behaviour::zeroCost);
    const auto models = standIn.models();
    // The chunk array holds 1 + 6 + 7 = 14 frames of left context, core and right context, times 8
    // mel frames, which is 112, with 128 bands each.
    ASSERT_EQ(models.chunkArray->shape(), (std::vector<std::int64_t>{1, 112, 128}));
    ASSERT_EQ(models.fifoArray->shape(), (std::vector<std::int64_t>{1, 40, 512}));
    ASSERT_EQ(models.spkcacheArray->shape(), (std::vector<std::int64_t>{1, 188, 512}));
    const auto config = SortformerConfig::fastV2_1;
    const std::vector<float> shortChunk(10, 2.0f);
    // One frame more than the FIFO array can hold; the surplus must be cut and not written past
    // its end.
    const std::vector<float> longFifo(41 * 512, 3.0f);
    models.runMainModel(shortChunk, 5, {}, 0, longFifo, 40, config);
    EXPECT_EQ((*models.chunkArray)[9], 2.0);
    // The first value after the ten given ones. The lengths are passed on as stated by the caller
    // and not derived from the lists, so 5 arrives as 5.
    EXPECT_EQ((*models.chunkArray)[10], 0.0);
    EXPECT_EQ((*models.fifoArray)[40 * 512 - 1], 3.0);
    EXPECT_EQ((*models.chunkLengthArray)[0], 5.0);
    EXPECT_EQ((*models.fifoLengthArray)[0], 40.0);
    // The arrays are reused between calls. With empty lists, what the previous call wrote must be
    // cleared, or old audio and embeddings would reach the model.
    models.runMainModel({}, 0, {}, 0, {}, 0, config);
    // A stride of 97 samples about 148 of the 14336 values. It includes index 0, which held 2.0
    // after the first call.
    for (std::int64_t i = 0; i < models.chunkArray->count(); i += 97) ASSERT_EQ((*models.chunkArray)[i], 0.0);
    EXPECT_EQ((*models.fifoArray)[40 * 512 - 1], 0.0);
}

TEST(SortformerModelsTest, OutputNameFallbacksAndHalfPrecisionEmbeddings) {
    const auto chunk = [] {
        std::vector<float> c(112 * 128);
        // A ramp from −1.0 to 1.5 that repeats after 251 values. As 251 shares no factor with the
        // row length of 128, the mel rows differ from one another.
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<float>(i % 251) * 0.01f - 1.0f;
        return c;
    }();
    test::SortformerStandIn reference("names-suffixed", Behaviour::index);
    const auto expected = reference.models().runMainModel(chunk, 112, {}, 0, {}, 0, SortformerConfig::fastV2_1);
    // 112 mel frames / 8 = 14 output frames.
    EXPECT_EQ(expected.chunkLength, 14);
    // Predictions cover the full cache and FIFO capacity even though both are passed as empty: 242
    // frames × 4 speakers = 968 values.
    EXPECT_EQ(expected.predictions.size(), static_cast<std::size_t>(188 + 40 + 14) * 4);
    // However the model names or stores its outputs, the chunk length and predictions must match
    // the reference exactly.
    for (const auto outputs : {Outputs::plain, Outputs::emptyLengthOut, Outputs::float16Embeddings}) {
        test::SortformerStandIn standIn("names-" + std::to_string(static_cast<int>(outputs)), Behaviour::index, outputs);
        const auto out = standIn.models().runMainModel(chunk, 112, {}, 0, {}, 0, SortformerConfig::fastV2_1);
        EXPECT_EQ(out.chunkLength, 14);
        EXPECT_EQ(out.predictions, expected.predictions);
        ASSERT_EQ(out.chunkEmbeddings.size(), expected.chunkEmbeddings.size());
        for (std::size_t i = 0; i < out.chunkEmbeddings.size(); ++i) {
            // Embeddings that went through 16-bit floats have lost precision, so the expected
            // value takes the same round trip before the exact comparison.
            const float want = outputs == Outputs::float16Embeddings
                                   ? platform::ml::halfToFloat(platform::ml::floatToHalf(expected.chunkEmbeddings[i]))
                                   : expected.chunkEmbeddings[i];
            ASSERT_EQ(out.chunkEmbeddings[i], want) << i;
        }
    }
}

// A length below zero coming out of the model is turned into an inference error that carries the
// value, before a caller can use it as a frame count.
TEST(SortformerModelsTest, ANegativeChunkLengthIsRefused) {
    test::SortformerStandIn standIn("negative", Behaviour::zeroCost, Outputs::negativeLength);
    const auto error = testsupport::catchError<SortformerError>(
        [&] { standIn.models().runMainModel({}, 0, {}, 0, {}, 0, SortformerConfig::fastV2_1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), SortformerError::Case::inferenceFailed);
    EXPECT_EQ(error->description(), "Inference failed: chunk_pre_encoder_lengths_out is negative (-1)");
}

TEST(SortformerModelsTest, EmbeddedConfigReadsFiveDecimalIntegers) {
    using Map = std::map<std::string, std::string>;
    // The leading plus sign is deliberate: a signed number is accepted and read as 6.
    const Map full{{"chunk_len", "+6"},
                   {"chunk_left_context", "1"},
                   {"chunk_right_context", "7"},
                   {"fifo_len", "40"},
                   {"spkcache_len", "188"}};
    EXPECT_EQ(SortformerModels::parseEmbeddedConfig(full), (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
    struct Case {
        const char* name;
        const char* key;
        // No value means that the key is removed, which is a different case from an empty string.
        std::optional<std::string> value;
    } refused[] = {
        {"a word", "chunk_len", "six"},   {"missing", "spkcache_len", std::nullopt}, {"empty", "fifo_len", ""},
        {"a sign alone", "fifo_len", "-"}, {"a blank", "fifo_len", " 40"},          {"beyond 64 bits", "fifo_len", "9223372036854775808"},
    };
    for (const auto& c : refused) {
        // Starting from the full map keeps one fault per case, and one bad field is enough to
        // refuse the whole config.
        Map m = full;
        if (c.value) m[c.key] = *c.value;
        else m.erase(c.key);
        EXPECT_EQ(SortformerModels::parseEmbeddedConfig(m), std::nullopt) << c.name;
    }
    Map lowest = full;
    // The lowest 64-bit value still parses, while 9223372036854775808 above is one more than the
    // highest and is refused. Negative sizes are not filtered out at this stage.
    lowest["chunk_left_context"] = "-9223372036854775808";
    EXPECT_EQ(SortformerModels::parseEmbeddedConfig(lowest)->chunkLeftContext, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(SortformerModels::parseEmbeddedConfig(std::nullopt), std::nullopt);

    test::SortformerStandIn withSizes("metadata");
    EXPECT_EQ(withSizes.models().embeddedConfig(), (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
    test::SortformerStandIn without("no-metadata");
    // Has to be switched off before models() writes the bundle; a model without the metadata loads
    // all the same.
    without.standIns.withMetadata = false;
    EXPECT_EQ(without.models().embeddedConfig(), std::nullopt);
}

TEST(SortformerModelsTest, LoadingCompilesTheSourceAndRemovesTheCompiledCopy) {
    test::SortformerStandIn standIn("package");
    standIn.standIns.registerAll();
    standIn.standIns.writeStreaming(standIn.dir / "model.mlpackage", true);
    // No compute units are named, so the load picks them itself, and for this config that gives
    // all units.
    const auto models = SortformerModels::load(SortformerConfig::fastV2_1, standIn.dir / "model.mlpackage", std::nullopt);
    // The compiled copy is gone once the load returns, so url() must not be used to open the model
    // again.
    EXPECT_FALSE(fs::exists(models.mainModel->url()));
    EXPECT_EQ(models.mainModel->configuration().computeUnits, MLComputeUnits::all);
    // The loaded model still runs.
    EXPECT_EQ(models.runMainModel({}, 0, {}, 0, {}, 0, SortformerConfig::fastV2_1).chunkLength, 0);

    standIn.standIns.writeOffline(standIn.dir / "offline.mlpackage", true);
    const auto offline = OfflineSortformerModels::load(OfflineSortformerConfig::offlineV2_1,
                                                       standIn.dir / "offline.mlpackage", MLComputeUnits::cpuOnly);
    EXPECT_FALSE(fs::exists(offline.mainModel->url()));
    ASSERT_EQ(offline.melArray->shape(), (std::vector<std::int64_t>{1, 128, 3072}));

    // Capturing starts after the two loads above, so the lines counted below belong to initialize
    // alone.
    platform::log::ScopedCapture log;
    SortformerDiarizer diarizer;
    diarizer.initialize(standIn.dir / "model.mlpackage", MLComputeUnits::cpuOnly);
    EXPECT_TRUE(diarizer.isAvailable());
    const auto lines = log.messages("SortformerDiarizerPipeline");
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Initializing Sortformer diarizer (combined pipeline mode)");
    // The duration varies, so only the start of the line is compared.
    EXPECT_EQ(lines[1].rfind("Sortformer initialized in ", 0), 0u);
    EXPECT_EQ(log.messages("SortformerModels").front(), "Loading Sortformer models from local paths (combined pipeline mode)");
}

class SortformerHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        standIns.prefix = "sortformer-hub";
        standIns.registerAll();
        standIns.writeRepository(hub.root());
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        // Also a process-wide switch; clearing it keeps a test that turned it on from cutting
        // later ones off from the hub.
        HubConnection::offlineMode = false;
    }
    fs::path models() const { return dir / "Models"; }

    // Members are built in the order of declaration, and the hub's folder lies inside dir, so dir
    // has to stay first.
    testsupport::TempDir dir{"sortformer-hub"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::SortformerStandIns standIns;
    platform::log::ScopedCapture log;
};

TEST_F(SortformerHubTest, BothModelSetsComeFromTheHubAndADamagedCacheIsFetchedAgain) {
    // Nothing is cached yet, so this load has to download. The check after it pins the folder
    // layout below the given directory.
    const auto streaming = SortformerModels::loadFromHuggingFace(SortformerConfig::fastV2_1, models(), MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(models() / "sortformer/v3/fp16/Sortformer_v2.1.mlmodelc/model.json"));
    EXPECT_EQ(streaming.embeddedConfig(), (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
    const auto offline = OfflineSortformerModels::loadFromHuggingFace(OfflineSortformerConfig::offlineV2_1, models(),
                                                                      MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(models() / "sortformer/v3/fp16/SortformerOffline_v2.1.mlmodelc/model.json"));

    // A damaged bundle: the first load fails, the folder goes and the bundle is fetched again.
    std::FILE* f = std::fopen((models() / "sortformer/v3/fp16/Sortformer_v2.1.mlmodelc/model.json").c_str(), "w");
    std::fputs("{broken", f);
    std::fclose(f);
    // Drops the lines of the first downloads, so that the message found below can only come from
    // the reload.
    log.sink().clear();
    const auto again = SortformerModels::loadFromHuggingFace(SortformerConfig::fastV2_1, models(), MLComputeUnits::cpuOnly);
    // Equal metadata shows that the fresh bundle was read and not the damaged one.
    EXPECT_EQ(again.embeddedConfig(), streaming.embeddedConfig());
    EXPECT_FALSE(log.sink().matching("Deleting cache and re-downloading").empty());

    // The loaded sets drive the diarizers.
    SortformerDiarizer diarizer;
    diarizer.initialize(again);
    diarizer.process(test::sortformerTurns({{0, 2.0}, {2, 2.0}}), std::nullopt);
    diarizer.finalizeSession();
    // Slots 0 and 2 spoke. Slot 1 was silent and must not appear as a speaker.
    EXPECT_EQ(diarizer.timeline()->speakers().size(), 2u);
    OfflineSortformerDiarizer whole;
    whole.initializeFromHuggingFace(MLComputeUnits::cpuOnly, {}, models());
    EXPECT_EQ(whole.processComplete(test::sortformerTurns({{1, 2.0}}))->speakers().size(), 1u);

    // The precision selects a folder of its own, so the palettized bundle is stored beside the
    // fp16 one and does not replace it.
    SortformerConfig palettized = SortformerConfig::fastV2_1;
    palettized.precision = SortformerConfig::ModelPrecision::palettized;
    SortformerModels::loadFromHuggingFace(palettized, models(), MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(models() / "sortformer/v3/palettized/Sortformer_v2.1.mlmodelc/model.json"));

    // A config without a variant names no bundle in the repository, so the load ends in an error
    // and not in a download.
    const auto unsupported = testsupport::catchError<SortformerError>(
        [&] { SortformerModels::loadFromHuggingFace(SortformerConfig({}), models(), MLComputeUnits::cpuOnly); });
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->description(), "Failed to load Sortformer model: Unsupported Sortformer configuration");
}

}  // namespace
}  // namespace vocalith
