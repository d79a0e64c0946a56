#include <gtest/gtest.h>

#include <fstream>

#include "Vocalith/recognition/asr/AsrModelsError.h"
#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/recognition/ctc/CtcTokenizer.h"
#include "Vocalith/recognition/ctc/CtcVocabularyLoading.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/paths/Paths.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
using vocalith::testkit::Fault;
namespace fs = std::filesystem;

namespace {

// Temporary directory, hub and log belong to one test. The directory is declared before the hub,
// which works inside it, so it is destroyed after the hub.
class CtcModelSets : public ::testing::Test {
protected:
    // The base URL must point at the fake hub before a test makes its first request, and the
    // scripts must be registered before the first load of a bundle that names them.
    void SetUp() override {
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        ModelRegistry::setBaseURL(hub.baseUrl());
        scripts.prefix = "ctc-models";
        scripts.registerAll();
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        // Reset here as well, since a failed ASSERT can leave a test while the switch is still on,
        // and the next test would then be blocked from downloading.
        HubConnection::offlineMode = false;
    }

    // Publishes a stand-in set under the variant's repository.
    void publish(CtcModelVariant variant) {
        const fs::path source = dir / "published" / std::string(variant.rawValue());
        // The tokenizer's pieces take ids by position: the word marker 0, "a" 1, "b" 2 and marker
        // plus "a" 3. The single merge joins 0 and 1 into 3, and the vocabulary test at the end
        // depends on these numbers.
        testkit::writeCtcModelSet(source, scripts, {{0, "\u2581"}, {1, "a"}},
                                  testkit::bpeTokenizerJson({"\u2581", "a", "b", "\u2581a"}, {"\u2581 a"}));
        // Files are published under their path relative to the set, with forward slashes, so the
        // hub's layout matches the folder that a download must produce.
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file())
                hub.writeFile(std::string(variant.repo().remotePath()), fs::relative(e.path(), source).generic_string(),
                              testsupport::readFile(e.path()));
    }
    fs::path root() const { return dir / "Models"; }
    // The last component has to be the repository's own folder name, because a download puts the
    // files there whatever name the target had.
    fs::path folderOf(CtcModelVariant variant) const { return root() / std::string(variant.repo().folderName()); }
    // Matches by prefix because the messages looked for may continue with an error text that a
    // test can't predict.
    bool loggedStart(const std::string& prefix) const {
        for (const auto& e : log.entries())
            if (e.message.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Counts the requests for file contents and leaves out others, such as listings.
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find("/resolve/") != std::string::npos;
        return n;
    }

    testsupport::TempDir dir{"ctc-models"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::CtcStandInScripts scripts;
    platform::log::ScopedCapture log;
};

// Holds for a set from either path, cached or direct. The vocabulary has seven entries, with id 1
// replaced by "a", which shows that the file from the set was read.
void expectLoaded(const CtcModels& m, CtcModelVariant variant) {
    EXPECT_TRUE(m.melSpectrogram);
    EXPECT_TRUE(m.encoder);
    EXPECT_EQ(m.variant, variant);
    EXPECT_EQ(m.vocabulary.size(), 7u);
    EXPECT_EQ(m.vocabulary.at(1), "a");
    EXPECT_EQ(m.configuration.computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(m.configuration.allowLowPrecisionAccumulationOnGPU);
}

}  // namespace

TEST(CtcModelVariant, NamesRepositoriesAndRawValues) {
    // Raw value, repository and folder name are fixed strings that saved settings, downloads and
    // existing caches may rely on, so a change to one of them should show up here.
    const struct {
        CtcModelVariant variant;
        const char* raw;
        const char* display;
        const char* repo;
        const char* folder;
    } rows[] = {
        {CtcModelVariant::ctc110m, "ctc110m", "Parakeet CTC 110M (hybrid)", "Quenmar/parakeet-ctc-110m-coreml",
         "parakeet-ctc-110m-coreml"},
        {CtcModelVariant::ctc06b, "ctc06b", "Parakeet CTC 0.6B (pure)", "Quenmar/parakeet-ctc-0.6b-coreml",
         "parakeet-ctc-0.6b-coreml"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.variant.rawValue(), row.raw);
        EXPECT_EQ(row.variant.displayName(), row.display);
        EXPECT_EQ(row.variant.repo().remotePath(), row.repo);
        EXPECT_EQ(row.variant.repo().folderName(), row.folder);
        EXPECT_EQ(CtcModelVariant::fromRawValue(row.raw), row.variant);
        EXPECT_EQ(CtcModels::defaultCacheDirectory(row.variant),
                  platform::paths::dataHome() / "Vocalith" / "Models" / row.folder);
    }
    EXPECT_EQ(CtcModelVariant::allCases()[0], CtcModelVariant::ctc110m);
    // The lookup takes exact raw values, so a near miss such as this one gives nothing instead of
    // a default.
    EXPECT_FALSE(CtcModelVariant::fromRawValue("ctc-110m"));
}

TEST(CtcVocabulary, ReadsDecimalIdsAndRefusesAnyOtherShape) {
    // Keys that are not decimal integers are dropped one by one, while a sign is accepted: "+2"
    // becomes 2 and "-1" stays -1.
    EXPECT_EQ(CtcModels::parseVocabulary(R"({"0": "a", "x": "b", "": "c", "+2": "d", "-1": "e"})"),
              (CtcVocabulary{{0, "a"}, {2, "d"}, {-1, "e"}}));
    // A malformed file would leave the spotter with an empty vocabulary and blank id 0.
    const char* malformed[] = {R"({"0": "a", "1": 2})", R"(["a", "b"])", "{}", R"({"x": "only keys that are no ids"})",
                               "\"text\"", "{\"0\": "};
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(CtcModels::parseVocabulary(text));
    }
    testsupport::TempDir dir("ctc-vocab");
    // The two failures stay distinct: a file that is absent is modelNotFound, while one that is
    // present but has the wrong shape is loadingFailed.
    const auto missing = catchError<AsrModelsError>([&] { CtcModels::loadVocabulary(dir.path()); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), AsrModelsError::Case::modelNotFound);
    EXPECT_EQ(missing->message(), "vocab.json");
    testsupport::writeFile(dir / "vocab.json", "[]");
    const auto wrong = catchError<AsrModelsError>([&] { CtcModels::loadVocabulary(dir.path()); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->errorCase(), AsrModelsError::Case::loadingFailed);
    // A link to a device is refused before a byte of it is read.
    std::filesystem::remove(dir / "vocab.json");
    // Reading /dev/zero would never reach an end. The old file is removed first because a symlink
    // can't be created over an existing path.
    std::filesystem::create_symlink("/dev/zero", dir / "vocab.json");
    const auto device = catchError<std::filesystem::filesystem_error>([&] { CtcModels::loadVocabulary(dir.path()); });
    ASSERT_TRUE(device);
    EXPECT_EQ(device->code(), std::errc::invalid_argument);
}

TEST_F(CtcModelSets, DownloadsLoadsAndThenFindsTheSetLocally) {
    publish(CtcModelVariant::ctc110m);
    const fs::path folder = folderOf(CtcModelVariant::ctc110m);
    // Presence is checked before and after, so that the true result below comes from the download
    // and not from leftovers.
    EXPECT_FALSE(CtcModels::modelsExist(folder));
    EXPECT_EQ(CtcModels::download(folder, CtcModelVariant::ctc110m), folder);
    EXPECT_TRUE(CtcModels::modelsExist(folder));
    EXPECT_TRUE(fs::exists(folder / "tokenizer.json"));  // root files come with the bundles

    // The download logs under the same category, so it is cleared out before the exact comparison
    // of the load's messages.
    log.sink().clear();
    expectLoaded(CtcModels::load(folder, CtcModelVariant::ctc110m), CtcModelVariant::ctc110m);
    const std::vector<std::string> expected{
        "Loading CTC models (Parakeet CTC 110M (hybrid)) from: " + folder.string(),
        "Loaded CTC vocabulary with 7 tokens from " + (folder / "vocab.json").string(),
        "Successfully loaded CTC models (Parakeet CTC 110M (hybrid)) and vocabulary",
    };
    EXPECT_EQ(log.messages("CtcModels"), expected);

    // The second download must be answered from disk alone: the "already present" message and an
    // empty request list together show that not even a listing was fetched.
    hub.clearRequests();
    log.sink().clear();
    EXPECT_EQ(CtcModels::download(folder, CtcModelVariant::ctc110m), folder);
    EXPECT_EQ(log.messages("CtcModels"), (std::vector<std::string>{"Preparing CTC models (Parakeet CTC 110M (hybrid)) at: " + folder.string(),
                                                 "CTC models already present at: " + folder.string()}));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(CtcModelSets, WithoutATargetTheDefaultFolderIsUsed) {
    publish(CtcModelVariant::ctc06b);
    // With no target given, the set goes to the variant's folder under the user's data directory.
    // That folder is checked afterwards, not just the returned models.
    const auto models = CtcModels::downloadAndLoad(std::nullopt, CtcModelVariant::ctc06b);
    expectLoaded(models, CtcModelVariant::ctc06b);
    EXPECT_TRUE(CtcModels::modelsExist(platform::paths::dataHome() / "Vocalith" / "Models" / "parakeet-ctc-0.6b-coreml"));
}

// A target's last component is replaced by the repository's folder name, so "my-ctc" leads to its
// sibling "parakeet-ctc-110m-coreml". Download, load, repair and forced removal must all resolve
// it the same way, or one would delete or fill a folder that another never looks at.
TEST_F(CtcModelSets, ACustomTargetNameUsesOneFolderThroughout) {
    publish(CtcModelVariant::ctc110m);
    const fs::path custom = root() / "my-ctc";
    const fs::path repository = folderOf(CtcModelVariant::ctc110m);
    // A folder of the user's under the custom name, and a sibling: neither is touched.
    testsupport::writeFile(custom / "notes.txt", "mine");
    testsupport::writeFile(root() / "other" / "keep.txt", "keep");

    // The returned path is the folder really used, so callers should go on with it and not with
    // the path they passed.
    EXPECT_EQ(CtcModels::download(custom, CtcModelVariant::ctc110m), repository);
    EXPECT_TRUE(CtcModels::modelsExist(repository));
    expectLoaded(CtcModels::load(custom, CtcModelVariant::ctc110m), CtcModelVariant::ctc110m);

    // Recovery repairs the folder it loaded from, and force removes only that folder.
    testsupport::writeFile(repository / "AudioEncoder.mlmodelc" / platform::ml::MLModelManifest::fileName, "{broken");
    // The broken manifest makes the first load fail. That this call still succeeds shows the
    // repair went to the same folder that the load reads.
    expectLoaded(CtcModels::load(custom, CtcModelVariant::ctc110m), CtcModelVariant::ctc110m);
    testsupport::writeFile(repository / "stale.txt", "x");
    EXPECT_EQ(CtcModels::download(custom, CtcModelVariant::ctc110m, true), repository);
    EXPECT_FALSE(fs::exists(repository / "stale.txt"));
    EXPECT_TRUE(CtcModels::modelsExist(repository));
    EXPECT_EQ(testsupport::readFile(custom / "notes.txt"), "mine");
    EXPECT_EQ(testsupport::readFile(root() / "other" / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(custom / "vocab.json"));
}

TEST_F(CtcModelSets, ForceRemovesTheFolderBeforeFetching) {
    publish(CtcModelVariant::ctc110m);
    const fs::path folder = folderOf(CtcModelVariant::ctc110m);
    CtcModels::download(folder, CtcModelVariant::ctc110m);
    // A file the hub doesn't have tells a real removal from a mere overwrite, since fetching alone
    // would leave it in place.
    testsupport::writeFile(folder / "leftover.bin", "old");
    hub.clearRequests();
    CtcModels::download(folder, CtcModelVariant::ctc110m, true);
    EXPECT_FALSE(fs::exists(folder / "leftover.bin"));
    // Without force, a complete set is returned with no requests. At least one file request shows
    // that the check for presence was bypassed.
    EXPECT_GT(fileRequests(), 0u);
    EXPECT_TRUE(CtcModels::modelsExist(folder));
}

TEST_F(CtcModelSets, BundlesWithoutVocabularyLoadThenFail) {
    publish(CtcModelVariant::ctc110m);
    const fs::path folder = folderOf(CtcModelVariant::ctc110m);
    CtcModels::download(folder, CtcModelVariant::ctc110m);
    // The bundles stay intact, so only the vocabulary is at fault. The hub still offers
    // vocab.json, yet load reports it as missing and does not fetch it, which is why modelsExist
    // has to count it as part of the set.
    fs::remove(folder / "vocab.json");
    EXPECT_FALSE(CtcModels::modelsExist(folder));
    const auto error = catchError<AsrModelsError>([&] { CtcModels::load(folder, CtcModelVariant::ctc110m); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), AsrModelsError::Case::modelNotFound);
    EXPECT_EQ(error->description(), "ASR model 'vocab.json' not found at: " + (folder / "vocab.json").string());
}

// Goes through the failures in order on one folder, and later steps use what earlier ones left
// behind. The log and the requests are therefore cleared before the steps that check them.
TEST_F(CtcModelSets, RecoveryAgainstTheHub) {
    publish(CtcModelVariant::ctc110m);
    const fs::path folder = folderOf(CtcModelVariant::ctc110m);
    const std::string repo = "/Quenmar/parakeet-ctc-110m-coreml/resolve/main/";

    // A truncated transfer and a reset connection are resumed by the download layer.
    hub.inject(repo + "MelSpectrogram\\.mlmodelc/model\\.json", Fault::truncatedBody(10));
    hub.inject(repo + "AudioEncoder\\.mlmodelc/model\\.json", Fault::droppedConnection());
    expectLoaded(CtcModels::downloadAndLoad(folder, CtcModelVariant::ctc110m), CtcModelVariant::ctc110m);

    // A broken bundle in the cache: deleted and fetched once more.
    testsupport::writeFile(folder / "MelSpectrogram.mlmodelc" / platform::ml::MLModelManifest::fileName, "{broken");
    log.sink().clear();
    expectLoaded(CtcModels::load(folder, CtcModelVariant::ctc110m), CtcModelVariant::ctc110m);
    EXPECT_TRUE(loggedStart("First load failed: "));
    EXPECT_TRUE(loggedStart("Deleting cache and re-downloading\u2026"));

    // Offline: what is there loads without a request; a broken bundle is not repaired.
    HubConnection::offlineMode = true;
    // Cleared after going offline, so the empty list checked further down covers the successful
    // load as well as the failed one.
    hub.clearRequests();
    expectLoaded(CtcModels::load(folder, CtcModelVariant::ctc110m), CtcModelVariant::ctc110m);
    testsupport::writeFile(folder / "AudioEncoder.mlmodelc" / platform::ml::MLModelManifest::fileName, "{broken");
    log.sink().clear();
    EXPECT_ANY_THROW(CtcModels::load(folder, CtcModelVariant::ctc110m));
    EXPECT_TRUE(loggedStart("Offline mode: load failed and re-download blocked. "));
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(fs::exists(folder / "vocab.json"));  // the cache stays
    // The last step needs the hub to be reachable again, so that the failure comes from its 404
    // and not from the offline switch.
    HubConnection::offlineMode = false;

    // The hub no longer has the file: the retry fails as well, after the size diagnosis.
    fs::remove_all(folder);
    hub.inject(repo + "AudioEncoder\\.mlmodelc/model\\.json", Fault::withStatus(404, "Entry not found"), 10);
    EXPECT_ANY_THROW(CtcModels::download(folder, CtcModelVariant::ctc110m));
}

TEST_F(CtcModelSets, OfflineWithNothingCachedFetchesNothing) {
    publish(CtcModelVariant::ctc110m);
    HubConnection::offlineMode = true;
    // The set is published, so a download could have succeeded. Being offline must therefore stop
    // it before the first request, with modelMissing as the reason.
    const auto error = catchError<DownloadError>([&] { CtcModels::download(folderOf(CtcModelVariant::ctc110m), CtcModelVariant::ctc110m); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::modelMissing);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(CtcModelSets, LoadDirectReadsTheFolderAndCompilesWhenNeeded) {
    // The folder is used under the name it has, unlike a cache target. Nothing is published in
    // this test, so a fallback to the hub could not go unnoticed.
    const fs::path folder = dir / "direct";
    testkit::writeCtcModelSet(folder, scripts, {{1, "a"}});
    expectLoaded(CtcModels::loadDirect(folder, CtcModelVariant::ctc06b), CtcModelVariant::ctc06b);
    EXPECT_EQ(log.messages("CtcModels"), (std::vector<std::string>{
                           "Loading CTC models directly from: " + folder.string(),
                           "Loaded MelSpectrogram directly from: " + (folder / "MelSpectrogram.mlmodelc").string(),
                           "Loaded AudioEncoder directly from: " + (folder / "AudioEncoder.mlmodelc").string(),
                           "CTC models loaded with computeUnits: cpuAndNeuralEngine",
                           "Loaded CTC vocabulary with 7 tokens from " + (folder / "vocab.json").string(),
                           "Successfully loaded CTC models directly (7 vocab tokens)",
                       }));
    EXPECT_TRUE(hub.requests().empty());

    // A bundle that is not compiled: the direct load fails, compilation succeeds.
    fs::remove(folder / "MelSpectrogram.mlmodelc" / platform::ml::MLModelManifest::compiledMarkerName);
    log.sink().clear();
    expectLoaded(CtcModels::loadDirect(folder, CtcModelVariant::ctc06b), CtcModelVariant::ctc06b);
    const auto l = log.messages("CtcModels");
    EXPECT_NE(std::find(l.begin(), l.end(), "Direct load failed, attempting compilation..."), l.end());
    // The direct message must be absent, or the models could have come from an ordinary load and
    // the fallback would not be proven.
    EXPECT_EQ(std::find(l.begin(), l.end(), "Loaded MelSpectrogram directly from: " +
                                                (folder / "MelSpectrogram.mlmodelc").string()),
              l.end());

    fs::remove_all(folder / "AudioEncoder.mlmodelc");
    const auto missing = catchError<AsrModelsError>([&] { CtcModels::loadDirect(folder, CtcModelVariant::ctc06b); });
    ASSERT_TRUE(missing);
    // The error carries the model's name without the .mlmodelc extension.
    EXPECT_EQ(missing->message(), "AudioEncoder");
}

TEST_F(CtcModelSets, VocabularyWithCtcTokens) {
    publish(CtcModelVariant::ctc110m);
    const fs::path file = dir / "terms.json";
    // Each input tests a conversion: token ids that must not survive, an integer weight that
    // becomes a float, and a similarity of 3, outside the accepted range.
    testsupport::writeFile(file, R"({"minTermLength": 2, "terms": [
        {"text": "A", "tokenIds": [9, 9], "aliases": ["ay"], "weight": 2},
        {"text": "ab", "minSimilarity": 3}]})");
    // No folder is passed, so the set is fetched into the default cache, and its tokenizer.json
    // supplies the ids.
    const auto [vocab, models] = loadWithCtcTokens(file.string(), CtcModelVariant::ctc110m);
    expectLoaded(models, CtcModelVariant::ctc110m);
    EXPECT_EQ(vocab.minTermLength, 2);
    // The one-letter term is kept although minTermLength is 2. Loading does not apply that limit;
    // the spotter does when it searches.
    ASSERT_EQ(vocab.terms.size(), 2u);
    // "A" is lowercased and gets the word marker in front, which merges to the single id 3. The 9,
    // 9 from the file is dropped and the fourth argument stays unset.
    EXPECT_EQ(vocab.terms[0], CustomVocabularyTerm("A", 2.0f, std::vector<std::string>{"ay"}, std::nullopt,
                                                   std::vector<int>{3}, std::nullopt));
    // "ab" becomes marker, a, b; the merge turns the first two into 3 and leaves 2 for "b". The
    // similarity of 3 is clamped to 1.
    EXPECT_EQ(vocab.terms[1], CustomVocabularyTerm("ab", std::nullopt, std::nullopt, std::nullopt,
                                                   std::vector<int>{3, 2}, 1.0f));
}
