#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/multilingual/SharedNemotronMultilingualModels.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

using namespace vocalith;
namespace models = vocalith::NemotronMultilingualModels;
namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArrayDataType;

namespace {

// A model that loads; what it computes plays no part here.
void writeModel(const fs::path& file, bool stateful = false) {
    static const bool registered = [] {
        platform::ml::registerScriptedModel("multilingual-preload-standin", [](platform::ml::ScriptedCall&) {});
        return true;
    }();
    (void)registered;
    // A package is first written as a compiled folder, then stripped of the compiled marker and
    // renamed. With "encoder.mlpackage" the work happens at "encoder.mlmodelc", which no longer
    // exists afterwards. One folder therefore can't list both forms of the same model: writing the
    // package would move the bundle away.
    const bool package = file.extension() == ".mlpackage";
    const fs::path compiled = package ? fs::path(file).replace_extension(".mlmodelc") : file;
    std::vector<testkit::StandInFeature> states;
    if (stateful) states.push_back({"cache", MLMultiArrayDataType::float32, {4}});
    testkit::writeScriptedModelFolder(compiled, "multilingual-preload-standin", {{"x", MLMultiArrayDataType::float32, {1}}},
                                      {{"y", MLMultiArrayDataType::float32, {1}}}, states);
    if (package) {
        fs::remove(compiled / platform::ml::MLModelManifest::compiledMarkerName);
        fs::rename(compiled, file);
    }
}

class SharedModels : public ::testing::Test {
protected:
    void SetUp() override {
        // Unsetting the variable keeps a value from the developer's shell out of the tests. TMPDIR
        // points into the fixture's own directory, so temporary files can be counted without
        // interference from other processes.
        env.set("VOCALITH_JOINT_BATCHED_CU", std::nullopt).set("TMPDIR", (dir / "tmp").string());
        fs::create_directories(dir / "tmp");
    }
    // The switch is global, so it is turned back on here even when a test stops early at a failed
    // ASSERT.
    void TearDown() override { models::setModelStateSupportedForTesting(true); }
    // A folder with these model files, "metadata.json" and "tokenizer.json".
    fs::path folder(std::initializer_list<const char*> files, bool statefulEncoder = false) {
        // The counter gives each call a new directory (set1, set2, ...), so one test can build
        // several folders without mixing their files.
        const fs::path f = dir / ("set" + std::to_string(++folders));
        fs::create_directories(f);
        // 56 mel frames give the 560 ms chunk expected below, at 10 ms a frame. The prompt count
        // is left out, so the 128 in the log is not read from here.
        std::ofstream(f / "metadata.json") << R"({"chunk_mel_frames": 56, "vocab_size": 8, "lang_tag_token_ids": [7]})";
        std::ofstream(f / "tokenizer.json") << R"({"1": "▁a", "7": "<en>"})";
        // rfind with position 0 is a prefix test: only names that begin with "encoder" become
        // stateful, and "decoder_joint" stays plain.
        for (const char* file : files) writeModel(f / file, statefulEncoder && std::string(file).rfind("encoder", 0) == 0);
        return f;
    }
    std::vector<std::string> lines() const { return log.messages("NemotronMultilingualStreaming"); }
    // Counts top-level entries only; a staging folder counts as one whatever it holds. The
    // directory must exist, or the iterator throws.
    std::size_t temporaryEntries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()));
    }

    test::ScopedEnv env;
    testsupport::TempDir dir{"multilingual-shared"};
    platform::log::ScopedCapture log;
    int folders = 0;
};

}  // namespace

TEST_F(SharedModels, TheFirstFusedModelOfB2B3B1WinsAndEachLoadIsAnnounced) {
    const auto f = folder({"encoder.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc", "decoder_joint_argmax.mlmodelc",
                           "decoder_joint_noencproj.mlmodelc", "decoder_joint.mlmodelc"});
    // All three fused models are present, so the argmax one must win and the other two stay null,
    // while the bare decoder and joint are loaded beside it.
    const auto set = models::preloadShared(f, std::nullopt);
    EXPECT_TRUE(set.encoder && set.decoder && set.joint && set.decoderJointArgmax);
    EXPECT_FALSE(set.decoderJointNoEncProj || set.decoderJoint || set.jointNoEncProjBatched);
    EXPECT_FALSE(set.encoderIsStateful);
    EXPECT_EQ(set.config.chunkMs, 560);
    EXPECT_EQ(set.tokenizer->langTagTokenIds(), (std::set<std::int64_t>{7}));
    EXPECT_EQ(set.mlConfiguration, models::defaultConfiguration());
    EXPECT_EQ(set.mlConfiguration.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(set.mlConfiguration.allowLowPrecisionAccumulationOnGPU);
    // The comparison is exact, order included, so it has to run before the second preload adds its
    // own lines to the same capture.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Preloading shared Nemotron multilingual models from " + f.string() + "...",
                           "Loaded multilingual config: 560ms chunks, vocab=8, 128 prompts",
                           "Loaded shared decoder.mlmodelc",
                           "Loaded shared joint.mlmodelc",
                           "Loaded shared decoder_joint_argmax.mlmodelc",
                           "Shared models preload complete \u2014 ready for N consumers",
                       }));

    // Without the argmax model the next in rank wins: decoder_joint_noencproj is loaded and
    // decoder_joint, though present, is left out.
    const auto b3 = models::preloadShared(folder({"encoder.mlmodelc", "decoder_joint_noencproj.mlmodelc",
                                                  "decoder_joint.mlmodelc"}), std::nullopt);
    EXPECT_TRUE(b3.decoderJointNoEncProj);
    EXPECT_FALSE(b3.decoderJoint || b3.decoderJointArgmax || b3.decoder || b3.joint);
}

TEST_F(SharedModels, ALeanFolderPackagesAndState) {
    // Differs from the default units, so the equality checks below show that the caller's
    // configuration reaches the models.
    MLModelConfiguration mine;
    mine.computeUnits = MLComputeUnits::cpuOnly;
    const auto f = folder({"encoder.mlmodelc", "decoder_joint.mlpackage"}, /*statefulEncoder=*/true);
    const auto before = temporaryEntries();
    const auto set = models::preloadShared(f, mine);
    EXPECT_TRUE(set.decoderJoint);
    EXPECT_FALSE(set.decoder || set.joint || set.jointNoEncProjBatched);
    EXPECT_TRUE(set.encoderIsStateful);
    EXPECT_EQ(set.mlConfiguration, mine);
    EXPECT_EQ(set.decoderJoint->configuration(), mine);
    // One copy is kept because lines() returns a new vector each time, and find needs both
    // iterators from the same one.
    const auto l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "Encoder has MLState \u2014 per-stream state will be allocated on consumer init"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "Compiled + loaded shared decoder_joint.mlpackage"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "Lean B1 ship: bare decoder/joint omitted; using fused decode path only."), l.end());
    // The package's compiled copy is gone once loaded, and the folder is only read.
    EXPECT_EQ(temporaryEntries(), before);
    EXPECT_FALSE(fs::exists(f / "decoder_joint.mlmodelc"));

    // The same folder now reports a stateless encoder, so the flag depends on platform support as
    // well as on the model's declared state.
    models::setModelStateSupportedForTesting(false);
    EXPECT_FALSE(models::preloadShared(f, mine).encoderIsStateful);
}

TEST_F(SharedModels, TheBatchedJointsUnitsComeFromItsVariable) {
    // Lower case on purpose: the value is matched regardless of case and logged in upper case. The
    // 1 in that log line is the raw value of cpuAndGPU.
    env.set("VOCALITH_JOINT_BATCHED_CU", "cpu_and_gpu");
    const auto set = models::preloadShared(
        folder({"encoder.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc", "joint_noencproj_batched.mlmodelc"}), std::nullopt);
    ASSERT_TRUE(set.jointNoEncProjBatched);
    MLModelConfiguration batched;
    batched.computeUnits = MLComputeUnits::cpuAndGPU;  // nothing else of the shared configuration
    EXPECT_EQ(set.jointNoEncProjBatched->configuration(), batched);
    EXPECT_EQ(set.joint->configuration(), models::defaultConfiguration());
    const auto l = lines();
    EXPECT_NE(std::find(l.begin(), l.end(), "VOCALITH_JOINT_BATCHED_CU=CPU_AND_GPU \u2192 MLComputeUnits.1"), l.end());
}

TEST_F(SharedModels, FoldersWithoutWhatADecodeNeedsAreRefused) {
    const auto noPath = folder({"encoder.mlmodelc", "decoder.mlmodelc"});
    // The fused model alone would be a valid decode path; it is the batched joint that makes the
    // bare decoder and joint compulsory.
    const auto smartSpec = folder({"encoder.mlmodelc", "decoder_joint.mlmodelc", "joint_noencproj_batched.mlmodelc"});
    const auto noEncoder = folder({"decoder_joint.mlmodelc"});
    const auto noMetadata = folder({"encoder.mlmodelc", "decoder_joint.mlmodelc"});
    fs::remove(noMetadata / "metadata.json");
    const struct {
        fs::path folder;
        std::string message;
    } cases[] = {
        {noPath, "No decode path in " + noPath.string() +
                     ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + joint.mlmodelc."},
        {smartSpec, "Smart-spec asset joint_noencproj_batched present but bare decoder/joint missing \u2014 K=4 needs "
                    "both. Either add them or remove the smart-spec asset."},
        {noEncoder, "Neither encoder.mlmodelc nor encoder.mlpackage found in " + noEncoder.string()},
        {noMetadata, "metadata.json not found at " + (noMetadata / "metadata.json").string() + "."},
    };
    for (const auto& c : cases) {
        const auto error = test::catchError<ASRError>([&] { models::preloadShared(c.folder, std::nullopt); });
        // Stops before the dereference below when nothing was thrown, and names the case through
        // its expected message.
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(error->message(), c.message);
    }
    // The tokenizer's own error passes unchanged.
    const auto noVocabulary = folder({"encoder.mlmodelc", "decoder_joint.mlmodelc"});
    fs::remove(noVocabulary / "tokenizer.json");
    EXPECT_ANY_THROW(models::preloadShared(noVocabulary, std::nullopt));
}

TEST_F(SharedModels, APackageIsCompiledOnceBesideItselfAndABundleAlreadyThereIsKept) {
    // Uses the category that lines() filters on, so the final check for silence really covers the
    // resolver's messages.
    const AppLogger logger("NemotronMultilingualStreaming");
    const auto f = folder({"encoder.mlpackage"});
    const auto missing = test::catchError<ASRError>(
        [&] { models::resolveModelURL(f, "joint.mlmodelc", "joint.mlpackage", logger); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), "Could not find joint.mlmodelc or joint.mlpackage in " + f.string());

    // Loads racing on one folder: each gets a whole bundle, no staging copy stays behind.
    std::vector<fs::path> urls(4);
    std::vector<std::thread> threads;
    for (auto& url : urls)
        threads.emplace_back([&] { url = models::resolveModelURL(f, "encoder.mlmodelc", "encoder.mlpackage", logger); });
    for (auto& t : threads) t.join();
    for (const auto& url : urls) EXPECT_EQ(url, f / "encoder.mlmodelc");
    EXPECT_NO_THROW(platform::ml::MLModel::load(f / "encoder.mlmodelc"));
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(f)) entries.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the exact
    // comparison, which would also reveal a leftover staging entry.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"encoder.mlmodelc", "encoder.mlpackage", "metadata.json", "tokenizer.json"}));
    EXPECT_EQ(temporaryEntries(), 0u);

    // The cache location is the compiled name with its extension made ".mlmodelc".
    EXPECT_EQ(models::resolveModelURL(f, "encoder", "encoder.mlpackage", logger), f / "encoder.mlmodelc");
    // Drops the messages of the earlier calls; what remains empty afterwards shows that finding an
    // existing bundle logs nothing.
    log.sink().clear();
    EXPECT_EQ(models::resolveModelURL(f, "encoder.mlmodelc", "encoder.mlpackage", logger), f / "encoder.mlmodelc");
    EXPECT_TRUE(lines().empty());
}
