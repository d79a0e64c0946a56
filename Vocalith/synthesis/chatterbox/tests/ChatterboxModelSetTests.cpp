/*
 * Checks how the multilingual and Nano asset sets are loaded from a local folder, and when the
 * loader turns to the hub. The writers produce repositories with the real table dimensions but
 * idle models, and the manager tests use them too. A test publishes a repository on the fixture's
 * hub, prepares a cache that is complete, damaged or short of files, and loads it. The recorded
 * requests, the log and the files left on disk then show what was fetched, repaired or left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxModels.h"
#include "Vocalith/synthesis/chatterbox/ModelSet.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelError.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

using namespace vocalith;
namespace fs = std::filesystem;
namespace ml = platform::ml;

namespace model_set_tests {

// A loadable model folder; nothing here predicts.
void writeModel(const fs::path& folder) {
    // A function-local static, so the script is registered on the first call and not again,
    // however many folders are written.
    static const bool registered = [] {
        ml::registerScriptedModel("ModelSet-idle", [](ml::ScriptedCall&) {});
        return true;
    }();
    (void)registered;
    // One input and one output of a single value are enough for a model that is loaded but not
    // run.
    ml::writeScriptedModel(folder, "ModelSet-idle", {{"x", ml::MLMultiArrayDataType::float32, {1}}},
                           {{"y", ml::MLMultiArrayDataType::float32, {1}}});
}

// The multilingual repository: the four models and aux files of the real dimensions (tables in
// half precision, 25 MB).
void writeMultilingual(const fs::path& folder) {
    for (const auto& name : ModelNames::Chatterbox::requiredModels()) writeModel(folder / name);
    testkit::SafetensorsWriter tables;
    // The first entry spells out std::pair so that the element type of the list can be deduced;
    // the bare braces after it are converted to that type.
    for (const auto& [name, rows] : {std::pair{"text_emb", 2454}, {"speech_emb", 8194}, {"text_pos_emb", 256},
                                     {"speech_pos_emb", 1024}})
        tables.f16(name, {rows, 1024}, std::vector<float>(static_cast<std::size_t>(rows) * 1024, 0.25f));
    tables.write(folder / "tables/tables.safetensors");
    testkit::SafetensorsWriter voice;
    // Each value count has to equal the product of its shape: 1 * 2 * 1024 = 2048, 150 * 80 =
    // 12000, then 75 and 192. The features cover 150 frames, two for each of the 75 prompt tokens.
    voice.f16("t3_cond_emb", {1, 2, 1024}, std::vector<float>(2048, 0.5f))
        .f32("prompt_feat", {1, 150, 80}, std::vector<float>(150 * 80, 1.0f))
        .i32("prompt_token", {1, 75}, std::vector<std::int32_t>(75, 9))
        .f32("embedding", {192}, std::vector<float>(192, 2.0f));
    voice.write(folder / "tables/voice-default.safetensors");
    // Unknown characters have id 2 and the letters 10 to 35. There are no added tokens here; the
    // speaking repository writes its own tokenizer file for that reason.
    nlohmann::json vocab = {{"[UNK]", 2}};
    for (char c = 'a'; c <= 'z'; ++c) vocab[std::string(1, c)] = 10 + (c - 'a');
    testsupport::writeFile(folder / "tokenizer/grapheme_mtl_merged_expanded_v1.json",
                           nlohmann::json{{"model", {{"vocab", vocab}}}}.dump());
}

// The Nano repository with both capacities' models and loadable aux files of the real
// dimensions (the tables in half precision, 87 MB), written once for the test binary.
const fs::path& nanoRepository() {
    // Both statics live until the program ends, so the returned reference stays valid for all
    // callers. The folder has to be declared before the flag, whose initialiser writes into it.
    static testsupport::TempDir dir("nano-repo");
    static const bool written = [] {
        const fs::path folder = dir.path();
        // A name that both capacities require is simply written twice with the same content.
        for (const auto capacity : {ChatterboxNanoOutputCapacity::standard, ChatterboxNanoOutputCapacity::extended})
            for (const auto& name : ModelNames::ChatterboxNano::requiredModels(capacity)) writeModel(folder / name);
        testkit::SafetensorsWriter tables;
        // 50276 + 6563 rows of 768 two-byte values make the 87 MB, which is the reason for writing
        // this once and copying it afterwards.
        tables.f16("text_emb", {50276, 768}, std::vector<float>(50276u * 768, 0.25f))
            .f16("speech_emb", {6563, 768}, std::vector<float>(6563u * 768, 0.5f));
        tables.write(folder / "tables/tables.safetensors");
        testkit::SafetensorsWriter voice;
        voice.f16("t3_cond_emb", {1, 2, 768}, std::vector<float>(2 * 768, 0.5f))
            .f32("prompt_feat", {1, 150, 80}, std::vector<float>(150 * 80, 1.0f))
            .i32("prompt_token", {1, 75}, std::vector<std::int32_t>(75, 9))
            .f32("embedding", {192}, std::vector<float>(192, 2.0f));
        voice.write(folder / "tables/voice-default.safetensors");
        // Three entries and one merge rule: "h" and "i" are 1 and 2 alone, and the rule joins
        // them, so "hi" is 3.
        testsupport::writeFile(folder / "tokenizer/vocab.json", R"({"h": 1, "i": 2, "hi": 3})");
        testsupport::writeFile(folder / "tokenizer/merges.txt", "#version: 0.2\nh i\n");
        testsupport::writeFile(folder / "tokenizer/added_tokens.json", R"({"[x]": 9})");
        return true;
    }();
    (void)written;
    return dir.path();
}

// Both ends have to match, which leaves the middle of a line free, for example the error text
// inside the brackets of the repair message.
std::size_t countOf(const std::vector<std::string>& lines, const std::string& prefix, const std::string& suffix = "") {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with(prefix) && l.ends_with(suffix);
    }));
}

// Starts each test with a complete multilingual repository twice: published on the hub, and copied
// into the cache. A test damages only the cached copy, so a repair can still fetch intact files.
class ChatterboxModelSet : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        writeMultilingual(staging);
        publishFolder(Repo::chatterbox, staging);
        fs::create_directories(repoDir);
        fs::copy(staging, repoDir, fs::copy_options::recursive);
    }
    // Adds up the downloads of the auxiliary files alone. Compared with the total number of
    // requests, it shows whether a model was asked for as well.
    std::size_t auxRequests() const {
        std::size_t n = 0;
        for (const auto& path : ModelNames::Chatterbox::auxFiles()) n += requestsTo("/resolve/main/" + path);
        return n;
    }

    // These initialisers build on one another, so the declaration order matters: repoDir needs
    // models, and voice needs repoDir.
    fs::path staging = dir / "staging";
    fs::path models = dir / "models";
    // Has to be the folder name the loader derives for this repository; under any other name the
    // cache would look empty.
    fs::path repoDir = models / "chatterbox-multilingual";
    fs::path voice = repoDir / "tables/voice-default.safetensors";
};

}  // namespace model_set_tests

using namespace model_set_tests;

TEST_F(ChatterboxModelSet, FullyCachedLoadMakesNoRequest) {
    const auto loaded = ChatterboxModels::load(models, {});
    EXPECT_TRUE(hub.requests().empty());
    // The loader is given the parent folder and finds the repository's own folder inside it.
    EXPECT_EQ(loaded.repoDir, repoDir);
    EXPECT_EQ(loaded.tables->speechEmb.rows, 8194);
    EXPECT_EQ(loaded.voice->promptTokens.size(), 75u);
    EXPECT_EQ(loaded.prefill->configuration().computeUnits, ml::MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(countOf(log.messages("ChatterboxModels"), "Chatterbox assets found in cache at " + repoDir.string()), 1u);
}

TEST_F(ChatterboxModelSet, CorruptVoiceIsRepairedOnce) {
    // The file still exists, so a check for presence passes and the damage shows only when the
    // contents are parsed.
    testsupport::writeFile(voice, "junk");
    const auto loaded = ChatterboxModels::load(models, {});
    // The value 2.0 comes from the published file, so the voice was read again after the download.
    EXPECT_EQ(loaded.voice->embedding, std::vector<float>(192, 2.0f));
    EXPECT_EQ(countOf(log.messages("ChatterboxModels"), "Aux assets failed to load (", "); re-fetching"), 1u);
    EXPECT_EQ(auxRequests(), 3u);  // all three again, nothing else
    // Equal to the auxiliary count above, so the repair touched no model.
    EXPECT_EQ(hub.requests().size(), 3u);
}

TEST_F(ChatterboxModelSet, OfflineRepairIsBlocked) {
    testsupport::writeFile(voice, "junk");
    HubConnection::offlineMode = true;
    // With no way to fetch a replacement, the caller gets the parsing error itself, and the log
    // line repeats its text.
    const auto e = testsupport::catchError<ChatterboxError>([&] { ChatterboxModels::load(models, {}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), ChatterboxError::Case::malformedAsset);
    EXPECT_EQ(countOf(log.messages("ChatterboxModels"),
                      "Offline mode: aux assets failed to load and re-fetch blocked. " + std::string(e->what())),
              1u);
    // Nothing was deleted ahead of the blocked download: the damaged file and the intact tables
    // are both still there.
    EXPECT_EQ(testsupport::readFile(voice), "junk");
    EXPECT_TRUE(fs::exists(repoDir / "tables/tables.safetensors"));
    EXPECT_TRUE(hub.requests().empty());
}

// Unlike a damaged auxiliary file, a damaged model is not repaired. The bundle is neither fetched
// again nor removed, so the second attempt meets the same error as the first.
TEST_F(ChatterboxModelSet, DamagedDecodeBundleFailsEveryLoad) {
    fs::remove(repoDir / std::string(ModelNames::Chatterbox::decodeFile) / "model.json");
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_TRUE(testsupport::catchError<ml::MLModelError>([&] { ChatterboxModels::load(models, {}); })) << attempt;
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(fs::exists(repoDir / std::string(ModelNames::Chatterbox::decodeFile) / "coremldata.bin"));
}

TEST_F(ChatterboxModelSet, NanoAuxFileAnswered404) {
    const fs::path nano = models / "chatterbox-nano";
    const fs::path published = dir / "nano";
    for (const auto& name : ModelNames::ChatterboxNano::requiredModels()) writeModel(published / name);
    // "{}" is enough as content, because the load ends at the failed download before these files
    // are parsed.
    for (const auto& path : ModelNames::ChatterboxNano::auxFiles())
        if (path != "tokenizer/merges.txt") testsupport::writeFile(published / path, "{}");
    publishFolder(Repo::chatterboxNano, published);
    fs::copy(published, nano, fs::copy_options::recursive);

    const auto e = testsupport::catchError<AssetDownloader::Error>(
        [&] { ChatterboxNanoModels::load(models, ChatterboxNanoOutputCapacity::standard, {}); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "Unexpected response (status 404) while downloading chatterbox-nano tokenizer/merges.txt");
    // The missing file is asked for once, without a retry after the 404, and vocab.json, which is
    // present, not at all.
    EXPECT_EQ(requestsTo("/resolve/main/tokenizer/merges.txt"), 1u);
    EXPECT_EQ(requestsTo("/resolve/main/tokenizer/vocab.json"), 0u);
    // The failed download leaves no file that a later load could mistake for the real one.
    EXPECT_FALSE(fs::exists(nano / "tokenizer/merges.txt"));
}

TEST_F(ChatterboxModelSet, NanoFetchesOnlyTheMissingAuxFile) {
    publishFolder(Repo::chatterboxNano, nanoRepository());
    const fs::path nano = models / "chatterbox-nano";
    fs::create_directories(nano);
    for (const auto& name : ModelNames::ChatterboxNano::requiredModels())
        fs::copy(nanoRepository() / name, nano / name, fs::copy_options::recursive);
    for (const auto& path : ModelNames::ChatterboxNano::auxFiles()) {
        // The parent folder is made for the omitted file too, so merges.txt is the one thing the
        // cache lacks.
        fs::create_directories((nano / path).parent_path());
        if (path != "tokenizer/merges.txt") fs::copy(nanoRepository() / path, nano / path);
    }
    const auto loaded = ChatterboxNanoModels::load(models, ChatterboxNanoOutputCapacity::standard, {});
    EXPECT_EQ(countOf(log.messages("ChatterboxNanoModels"), "Downloading Chatterbox Nano CoreML assets from HuggingFace"), 1u);
    // Exactly one request for the missing file and none for its neighbours: a gap is filled file
    // by file, whereas a parsing failure fetches the auxiliary files together.
    for (const auto& path : ModelNames::ChatterboxNano::auxFiles())
        EXPECT_EQ(requestsTo("/resolve/main/" + path), path == "tokenizer/merges.txt" ? 1u : 0u) << path;
    EXPECT_EQ(testsupport::readFile(nano / "tokenizer/merges.txt"), "#version: 0.2\nh i\n");
    EXPECT_EQ(loaded.tables->speechEmb.rows, 6563);
    EXPECT_EQ(loaded.capacity, ChatterboxNanoOutputCapacity::standard);
}

TEST_F(ChatterboxModelSet, NanoExtendedCapacityFetchesAndLoadsItsOwnBuckets) {
    // The cache holds the standard set; the extended one asks the download for the "extended"
    // variant's flow model and vocoder and loads those.
    publishFolder(Repo::chatterboxNano, nanoRepository());
    const fs::path nano = models / "chatterbox-nano";
    fs::create_directories(nano);
    // Without an argument, requiredModels gives the standard set, so the extended flow model and
    // vocoder are absent from the cache.
    for (const auto& name : ModelNames::ChatterboxNano::requiredModels())
        fs::copy(nanoRepository() / name, nano / name, fs::copy_options::recursive);
    fs::copy(nanoRepository() / "tables", nano / "tables", fs::copy_options::recursive);
    fs::copy(nanoRepository() / "tokenizer", nano / "tokenizer", fs::copy_options::recursive);

    const auto loaded = ChatterboxNanoModels::load(models, ChatterboxNanoOutputCapacity::extended, {});
    EXPECT_EQ(loaded.capacity, ChatterboxNanoOutputCapacity::extended);
    EXPECT_EQ(loaded.flow->url().filename(), "FlowMean-N1000-fp16.mlmodelc");
    EXPECT_EQ(loaded.vocoder->url().filename(), "HiFT-T2000-fp16.mlmodelc");
    // The larger flow model was really downloaded, while the zero counts below show that the
    // cached N500 model and the tables were left as they were.
    EXPECT_EQ(requestsTo("/resolve/main/FlowMean-N1000-fp16.mlmodelc/model.json"), 1u);
    EXPECT_EQ(requestsTo("/resolve/main/FlowMean-N500-fp16.mlmodelc/"), 0u);
    EXPECT_EQ(requestsTo("/resolve/main/tables/"), 0u);
}

TEST(ModelSetTemplate, FileExistsAndFolderNames) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a/b.txt", "x");
    EXPECT_TRUE(fileExists("a/b.txt", dir.path()));
    // A folder counts as existing too, which matters because a compiled model is a folder.
    EXPECT_TRUE(fileExists("a", dir.path()));
    EXPECT_FALSE(fileExists("a/c.txt", dir.path()));
    // These names decide where a repository is cached, so changing one would make existing
    // downloads look missing.
    EXPECT_EQ(ModelSet::repositoryFolderName(Repo::chatterbox), "chatterbox-multilingual");
    EXPECT_EQ(ModelSet::repositoryFolderName(Repo::chatterboxNano), "chatterbox-nano");
    EXPECT_EQ(ModelSet::repositoryFolderName(Repo::neuTts), "neutts-2e");
}
