/*
 * Checks how a language and chunk length pick a model folder, and how that folder is downloaded,
 * reused and repaired. The naming and blank-repair checks work without a hub, while the others
 * publish one variant on a test hub and call the download one or more times against the same local
 * folder. Results are judged by the files on disk, the requests the hub received and the log
 * lines. A cached vocabulary is repaired on a later download call, so the repair tests need a
 * first call to fill the cache.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualVariants.h"
#include "Vocalith/testkit/HubFixture.h"

using namespace vocalith;
namespace variants = vocalith::NemotronMultilingualVariants;
namespace fs = std::filesystem;

namespace {

const std::string repoPath(Repo(Repo::nemotronMultilingual).remotePath());
constexpr const char* goodVocabulary = R"({"0": "<blank>", "1": "▁a"})";

void write(const fs::path& file, std::string_view content) {
    // Lets a test place a file in a variant folder that does not exist yet.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string read(const fs::path& file) { return testsupport::readFile(file); }

// Publishes one variant and names the local folder where it should land. The package beside the
// compiled models is there to be left out by the download.
class MultilingualVariants : public test::HubTest {
protected:
    // latin/560ms on the hub: compiled models, their package, and a vocabulary whose blank is 0.
    void publish(std::string_view vocabulary = goodVocabulary) {
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
                 {"latin/560ms/metadata.json", R"({"chunk_mel_frames": 56, "vocab_size": 1, "blank_idx": 0})"},
                 {"latin/560ms/tokenizer.json", std::string(vocabulary)},
                 {"latin/560ms/encoder.mlmodelc/coremldata.bin", "e"},
                 {"latin/560ms/decoder_joint.mlmodelc/coremldata.bin", "d"},
                 {"latin/560ms/encoder.mlpackage/Manifest.json", "{}"},
             })
            hub.writeFile(repoPath, path, content);
    }
    fs::path models = dir / "models";
    // Built from the models path, which must stay declared above it because members are
    // initialised in declaration order.
    fs::path variant = models / "nemotron-multilingual" / "latin" / "560ms";
};

}  // namespace

TEST(MultilingualVariantNames, FamiliesAndFolders) {
    // Full names and regional forms land with their language: "Deutsch" and "de-AT" are both
    // latin. The family is not decided by script, since "pl" goes to multilingual, and so does a
    // code that is too short, such as "e".
    const struct {
        const char* code;
        const char* family;
    } cases[] = {{"EN-us", "latin"}, {"Deutsch", "latin"}, {"de-AT", "latin"},       {"english", "latin"},
                 {"pt", "latin"},    {"pl", "multilingual"}, {"", "multilingual"}, {"ja", "multilingual"},
                 {"zh-CN", "multilingual"}, {"e", "multilingual"}};
    for (const auto& c : cases) EXPECT_EQ(variants::languageDirectory(c.code), c.family) << c.code;
    EXPECT_EQ(variants::subfolder("fr", 560), "latin/560ms");
    // Without a base folder the default models directory is used; the next check passes one and
    // gets the same layout beneath it.
    EXPECT_EQ(variants::variantFolder("fr", 560, std::nullopt),
              MLModelConfigurationUtils::defaultModelsDirectory() / "nemotron-multilingual" / "latin" / "560ms");
    EXPECT_EQ(variants::variantFolder("ja", 1120, fs::path("/m")), fs::path("/m/nemotron-multilingual/multilingual/1120ms"));
}

TEST(MultilingualVariantNames, BlankRepairIsNeededForADecimalDuplicateOnly) {
    testsupport::TempDir dir{"blank-repair"};
    write(dir / "metadata.json", R"({"vocab_size": 12})");  // the blank is 12
    // A second "<blank>" counts when its key reads as a decimal integer with at most one sign, so
    // "3", "+3" and "-3" ask for repair. Keys such as "x12" and "+-3" are not numbers and are
    // ignored. A vocabulary that cannot be read as a string-to-string object never asks for
    // repair.
    const struct {
        const char* vocabulary;
        bool repair;
    } cases[] = {
        {R"({"12": "<blank>", "1": "a"})", false},
        {R"({"12": "<blank>", "3": "<blank>"})", true},
        {R"({"12": "<blank>", "+3": "<blank>"})", true},
        {R"({"12": "<blank>", "-3": "<blank>"})", true},
        {R"({"12": "<blank>", "x12": "<blank>"})", false},
        {R"({"12": "<blank>", "+-3": "<blank>"})", false},
        {R"({"12": "<blank>", "": "<blank>"})", false},
        {R"({"3": "<blank>", "4": 5})", false},   // not strings to strings
        {R"(["<blank>"])", false},
        {R"({"3": "<blank>")", false},            // not JSON
    };
    for (const auto& c : cases) {
        write(dir / "tokenizer.json", c.vocabulary);
        EXPECT_EQ(variants::tokenizerNeedsBlankRepair(dir / "tokenizer.json", dir / "metadata.json"), c.repair)
            << c.vocabulary;
    }
    // Without metadata there is no blank id to compare against, so no repair is asked for.
    write(dir / "tokenizer.json", R"({"3": "<blank>"})");
    EXPECT_FALSE(variants::tokenizerNeedsBlankRepair(dir / "tokenizer.json", dir / "absent.json"));
}

TEST_F(MultilingualVariants, DownloadsCompiledModelsOnlyThenUsesTheCache) {
    publish();
    EXPECT_EQ(variants::downloadVariant("fr", 560, models), variant);
    EXPECT_TRUE(fs::exists(variant / "encoder.mlmodelc" / "coremldata.bin"));
    EXPECT_TRUE(fs::exists(variant / "decoder_joint.mlmodelc" / "coremldata.bin"));
    EXPECT_FALSE(fs::exists(variant / "encoder.mlpackage"));
    // The package must be filtered out before it is requested, not fetched and then deleted.
    EXPECT_EQ(requestsTo("mlpackage"), 0u);

    // Cleared so that an empty list after the second call proves the cached folder was used
    // without contacting the hub.
    hub.clearRequests();
    EXPECT_EQ(variants::downloadVariant("fr", 560, models), variant);
    EXPECT_TRUE(hub.requests().empty());
    const auto messages = log.messages("NemotronMultilingualStreaming");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Downloading multilingual variant latin/560ms (.mlmodelc only)...");
    EXPECT_EQ(messages[1], "Using cached multilingual variant at " + variant.string());
}

TEST_F(MultilingualVariants, AFolderWithMetadataButMissingModelsIsFetched) {
    publish();
    // The metadata file alone must not make the folder count as cached, or the call would return
    // without any models.
    write(variant / "metadata.json", "{}");
    variants::downloadVariant("fr", 560, models);
    EXPECT_TRUE(variants::isComplete(variant));
    EXPECT_EQ(read(variant / "tokenizer.json"), goodVocabulary);
}

TEST_F(MultilingualVariants, ACorruptVocabularyIsRepaired) {
    // The published metadata sets the blank to 0, so the entry at 7 is the duplicate.
    publish(R"({"0": "<blank>", "7": "<blank>"})");
    variants::downloadVariant("fr", 560, models);
    // The first download keeps the file as served. The test needs this state, since otherwise the
    // second call would have nothing to repair.
    ASSERT_TRUE(variants::tokenizerNeedsBlankRepair(variant / "tokenizer.json", variant / "metadata.json"));

    hub.writeFile(repoPath, "latin/560ms/tokenizer.json", goodVocabulary);
    EXPECT_EQ(variants::downloadVariant("fr", 560, models), variant);
    EXPECT_EQ(read(variant / "tokenizer.json"), goodVocabulary);
    // The old file is set aside under this name during a repair, and a successful one must not
    // leave it behind.
    EXPECT_FALSE(fs::exists(variant / "tokenizer.json.corrupt"));
    const auto messages = log.messages("NemotronMultilingualStreaming");
    // One line from the first call and two from the repair: a repaired folder is not also reported
    // as a plain cache hit.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "Cached tokenizer.json at " + (variant / "tokenizer.json").string() +
                               " has a corrupt duplicate '<blank>' entry \u2014 re-downloading the fixed file");
    EXPECT_EQ(messages[2], "Repaired tokenizer.json for latin/560ms");
}

// A repair that cannot fetch the fresh file reports the failure instead of returning a folder
// whose vocabulary is known to be corrupt; the old file is put back.
TEST_F(MultilingualVariants, AFailedRepairThrowsAndPutsTheOldFileBack) {
    publish(R"({"0": "<blank>", "7": "<blank>"})");
    variants::downloadVariant("fr", 560, models);
    // Set after the first download has succeeded, because a fault any earlier would leave no
    // cached file to put back. The pattern matches the vocabulary alone.
    hub.inject(".*/resolve/main/latin/560ms/tokenizer\\.json", testkit::Fault::withStatus(404), 10);
    const auto error = test::catchError<std::exception>([&] { variants::downloadVariant("fr", 560, models); });
    ASSERT_TRUE(error);
    // The content must match the corrupt original exactly, so a later call can detect the
    // duplicate and try the repair again.
    EXPECT_EQ(read(variant / "tokenizer.json"), R"({"0": "<blank>", "7": "<blank>"})");
    EXPECT_FALSE(fs::exists(variant / "tokenizer.json.corrupt"));
    const auto messages = log.messages("NemotronMultilingualStreaming");
    EXPECT_EQ(messages.back().rfind("Could not re-download tokenizer.json (", 0), 0u);
}

TEST_F(MultilingualVariants, TwoDownloadsOfOneVariantFetchItOnce) {
    publish();
    // Italian and French share latin/560ms, so the two calls compete for the same folder.
    std::thread other([&] { variants::downloadVariant("it", 560, models); });
    variants::downloadVariant("fr", 560, models);
    other.join();
    EXPECT_TRUE(variants::isComplete(variant));
    // The count must be 1 whichever thread gets there first: the later one has to wait and then
    // find the folder complete. A check for existing files made before waiting would let both
    // fetch.
    EXPECT_EQ(requestsTo("resolve/main/latin/560ms/encoder.mlmodelc/coremldata.bin"), 1u);
}
