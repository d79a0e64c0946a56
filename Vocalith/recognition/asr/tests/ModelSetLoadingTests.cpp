#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/AsrModelsError.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::log::Type;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
namespace fs = std::filesystem;

namespace {

// Three places stay apart: the originals under `published`, the hub that serves copies of them,
// and the `Models` folder that AsrModels fills. A file found under `Models` therefore came from a
// download or from the test body, not from publishing.
class ModelSetHub : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
    }

    // Publishes a stand-in set of `version` under its repository and returns the local original.
    fs::path publish(AsrModelVersion version, ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8) {
        testkit::StandInScripts scripts;
        scripts.prefix = "load-" + std::string(version.caseName());
        scripts.joint = std::make_shared<testkit::ScriptedJointTable>(version.blankId());
        scripts.encoderHiddenSize = version.encoderHiddenSize();
        scripts.decoderLayers = version.decoderLayers();
        scripts.fusedFrontEnd = version.hasFusedEncoder();
        scripts.registerAll();
        const fs::path source = dir / "published" / std::string(version.caseName());
        // Token 0 gets a recognizable piece, which expectComplete looks up to tell the published
        // vocabulary from a stale one.
        testkit::writeParakeetModelSet(source, version, scripts, {{0, "\u2581hello"}}, precision);
        upload(std::string(version.repo().remotePath()), source);
        return source;
    }
    // Paths are made relative to `source` and written with forward slashes, so
    // `source/Decoder.mlmodelc/model.json` is served as `Decoder.mlmodelc/model.json`. Directories
    // themselves are skipped, so an empty one would not be published.
    void upload(const std::string& repo, const fs::path& source) {
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file()) hub.writeFile(repo, fs::relative(e.path(), source).generic_string(), testsupport::readFile(e.path()));
    }
    // The companion repository that holds the CTC head.
    void publishCtcRepository() {
        // The bundles written below refer to this script by name. One trivial script is enough for
        // all three, because the tests check that the head loads and do not run it.
        platform::ml::registerScriptedModel("ctc-stand-in", [](platform::ml::ScriptedCall& call) { call.output("y"); });
        const fs::path source = dir / "published" / "ctc";
        for (const char* name : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "CtcHead.mlmodelc"})
            testkit::writeScriptedModelFolder(source / name, "ctc-stand-in",
                                              {{"x", platform::ml::MLMultiArrayDataType::float32, {1}}},
                                              {{"y", platform::ml::MLMultiArrayDataType::float32, {1}}});
        upload(std::string(Repo(Repo::parakeetCtc110m).remotePath()), source);
    }

    fs::path root() const { return dir / "Models"; }
    // The folder is named after the repository because that is where AsrModels keeps a set,
    // whatever last path component a caller passes.
    fs::path folderOf(AsrModelVersion version) const { return root() / std::string(version.repo().folderName()); }

    // Both type and full text must match, in any entry captured since the last clear.
    bool logged(Type type, const std::string& text) const {
        for (const auto& e : log.entries())
            if (e.type == type && e.message == text) return true;
        return false;
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test. It serves
    // messages that end in error text the tests do not pin down.
    bool loggedPrefix(Type type, const std::string& prefix) const {
        for (const auto& e : log.entries())
            if (e.type == type && e.message.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

void expectComplete(const AsrModels& m, AsrModelVersion version) {
    EXPECT_TRUE(m.preprocessor);
    // Compares two booleans, so a fused version must have no encoder and a split one must have
    // one.
    EXPECT_EQ(m.encoder == nullptr, version.hasFusedEncoder());
    EXPECT_TRUE(m.decoder);
    EXPECT_TRUE(m.joint);
    EXPECT_EQ(m.version, version);
    // Token IDs run from 0 to just below the blank ID, so the count equals blankId(), for example
    // 8192 for v3. A one-entry stale vocabulary fails here.
    EXPECT_EQ(m.vocabulary.size(), static_cast<std::size_t>(version.blankId()));
    EXPECT_EQ(m.vocabulary.at(0), "\u2581hello");
}

}  // namespace

TEST_F(ModelSetHub, EveryVersionDownloadsLoadsAndIsThenFoundLocally) {
    publishCtcRepository();
    // v3 appears twice because its int4 encoder is a separate bundle within the same repository.
    const std::pair<AsrModelVersion, ParakeetEncoderPrecision> rows[] = {
        {AsrModelVersion::v2, ParakeetEncoderPrecision::int8},
        {AsrModelVersion::v3, ParakeetEncoderPrecision::int8},
        {AsrModelVersion::v3, ParakeetEncoderPrecision::int4},
        {AsrModelVersion::redux, ParakeetEncoderPrecision::int8},
        {AsrModelVersion::ultra, ParakeetEncoderPrecision::int8},
        {AsrModelVersion::vedori2, ParakeetEncoderPrecision::int8},
        {AsrModelVersion::tdtCtc110m, ParakeetEncoderPrecision::int8},
        {AsrModelVersion::tdtJa, ParakeetEncoderPrecision::int8},
    };
    for (const auto& [version, precision] : rows) {
        SCOPED_TRACE(std::string(version.caseName()) + "/" + std::string(precision.rawValue()));
        // Both v3 rows share this folder, so without the removal the second would not start from
        // nothing.
        fs::remove_all(folderOf(version));
        publish(version, precision);
        const fs::path target = folderOf(version);
        EXPECT_FALSE(AsrModels::modelsExist(target, version, precision));

        const auto models = AsrModels::downloadAndLoad(target, std::nullopt, version, precision);
        expectComplete(models, version);
        EXPECT_TRUE(AsrModels::modelsExist(target, version, precision));
        // The companion repository is published for every row, so a null head on the other
        // versions shows that the version decides, not availability.
        EXPECT_EQ(models.ctcHead != nullptr, version == AsrModelVersion::tdtCtc110m);

        // The first download left requests and messages behind. Only after clearing both do the
        // checks below speak for the second download alone.
        hub.clearRequests();
        log.sink().clear();
        EXPECT_EQ(AsrModels::download(target, false, version, precision), target);
        EXPECT_TRUE(logged(Type::info, "ASR models already present at: " + target.string()));
        EXPECT_TRUE(hub.requests().empty());
    }
}

TEST_F(ModelSetHub, LoadLogsItsStagesInOrder) {
    publish(AsrModelVersion::v3);
    const fs::path target = folderOf(AsrModelVersion::v3);
    // Downloading first and clearing the log afterwards leaves only the messages of load for the
    // comparison.
    AsrModels::download(target);
    log.sink().clear();
    const auto models = AsrModels::load(target);
    EXPECT_FALSE(models.ctcHead);
    const auto lines = log.messages("AsrModels");
    // The whole list is compared, so an extra, missing or reordered line fails. The vocabulary is
    // reported after the bundles, and its 8192 tokens match v3's blank ID.
    const std::vector<std::string> expected{
        "Loading ASR models from: " + target.string(),
        "Loaded Preprocessor.mlmodelc with compute units: cpuOnly",
        "Loaded Encoder.mlmodelc with compute units: cpuAndNeuralEngine",
        "Loaded JointDecisionv3.mlmodelc",
        "Loaded vocabulary with 8192 tokens from " + (target / "parakeet_vocab.json").string(),
        "Successfully loaded all ASR models with optimized compute units",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ModelSetHub, VocabularyMissingFromTheListingIsFetchedDirectly) {
    const fs::path source = publish(AsrModelVersion::v3);
    // The root listing names the bundles only.
    nlohmann::json listing = nlohmann::json::array();
    for (const char* bundle : {"Decoder.mlmodelc", "Encoder.mlmodelc", "JointDecisionv3.mlmodelc", "Preprocessor.mlmodelc"})
        listing.push_back({{"type", "directory"}, {"path", bundle}, {"oid", "0000"}, {"size", 0}});
    // Only the listing is replaced. The repository still holds the vocabulary, so a request for it
    // by name succeeds.
    hub.inject("/api/models/Quenmar/parakeet-tdt-0\\.6b-v3-coreml/tree/main", Fault::withStatus(200, listing.dump()));

    const fs::path target = folderOf(AsrModelVersion::v3);
    AsrModels::download(target);
    EXPECT_TRUE(logged(Type::info, "Vocabulary parakeet_vocab.json missing after model download; fetching directly"));
    // Exactly one request means that the direct fetch happened and was not repeated.
    EXPECT_EQ(requestsTo("/resolve/main/parakeet_vocab.json"), 1u);
    const std::string vocabulary = testsupport::readFile(source / "parakeet_vocab.json");
    EXPECT_EQ(testsupport::readFile(target / "parakeet_vocab.json"), vocabulary);
    // The size is an integer division and rounds down: 2047 bytes would be reported as 1 KB.
    EXPECT_TRUE(logged(Type::info, "Downloaded vocabulary parakeet_vocab.json (" +
                                       std::to_string(vocabulary.size() / 1024) + " KB)"));
}

TEST_F(ModelSetHub, OfflineModeUsesWhatIsThereAndFetchesNothing) {
    publish(AsrModelVersion::v2);
    const fs::path target = folderOf(AsrModelVersion::v2);
    // The set is already published at this point, so the empty request list below shows that the
    // switch, not a lack of files, stopped the traffic.
    HubConnection::offlineMode = true;
    const auto missing = catchError<DownloadError>([&] { AsrModels::download(target, false, AsrModelVersion::v2); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), DownloadError::Case::modelMissing);
    EXPECT_TRUE(hub.requests().empty());

    // Goes online just long enough to fill the cache for the offline load.
    HubConnection::offlineMode = false;
    AsrModels::download(target, false, AsrModelVersion::v2);
    HubConnection::offlineMode = true;
    // Cleared once for two steps: neither the offline load nor the refused vocabulary fetch may
    // add a request.
    hub.clearRequests();
    expectComplete(AsrModels::load(target, std::nullopt, AsrModelVersion::v2), AsrModelVersion::v2);

    // Bundles present, vocabulary gone: the direct fetch refuses at once.
    fs::remove(target / "parakeet_vocab.json");
    // With nothing on disk the error was modelMissing. Here the bundles are found and only the
    // vocabulary fetch is turned down, which gives networkDisabled.
    const auto refused = catchError<DownloadError>([&] { AsrModels::download(target, false, AsrModelVersion::v2); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), DownloadError::Case::networkDisabled);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(fs::exists(target / "Decoder.mlmodelc"));  // the cache stays
}

TEST_F(ModelSetHub, CorruptBundleIsRepairedOnceAndPairedWithAFreshVocabulary) {
    publish(AsrModelVersion::v2);
    const fs::path target = folderOf(AsrModelVersion::v2);
    AsrModels::download(target, false, AsrModelVersion::v2);
    // The bundle stays in place but its manifest is no longer valid JSON, so the damage shows when
    // the manifest is read.
    testsupport::writeFile(target / "JointDecision.mlmodelc" / platform::ml::MLModelManifest::fileName, "{not a manifest");
    // One entry instead of the 1024 that v2 needs: expectComplete can pass only if the repair
    // replaced the vocabulary too.
    testsupport::writeFile(target / "parakeet_vocab.json", R"(["stale"])");
    log.sink().clear();

    const auto models = AsrModels::load(target, std::nullopt, AsrModelVersion::v2);
    expectComplete(models, AsrModelVersion::v2);  // the stale vocabulary went with the repaired folder
    EXPECT_TRUE(loggedPrefix(Type::error, "First load failed: "));
    EXPECT_TRUE(logged(Type::info, "Deleting cache and re-downloading\u2026"));
}

TEST_F(ModelSetHub, ModelsAndVocabularyComeFromTheRepositoryFolderWhateverTheGivenName) {
    publish(AsrModelVersion::v3);
    // This folder is a sibling of the repository folder. AsrModels keeps the parent and swaps the
    // last component for the repository's name.
    const fs::path custom = root() / "my-models";
    // A trap: if load read the vocabulary from the folder as given, expectComplete would see one
    // token instead of 8192.
    testsupport::writeFile(custom / "parakeet_vocab.json", R"(["stale"])");
    testsupport::writeFile(custom / "notes.txt", "mine");

    // The path comes back as given, not as the folder that was filled. It can still be passed to
    // load and modelsExist, which resolve it the same way.
    EXPECT_EQ(AsrModels::download(custom), custom);
    expectComplete(AsrModels::load(custom), AsrModelVersion::v3);
    EXPECT_TRUE(AsrModels::modelsExist(custom, AsrModelVersion::v3));

    // Forcing removes the repository folder the cache fills, not the folder as given.
    testsupport::writeFile(folderOf(AsrModelVersion::v3) / "leftover.bin", "x");
    // Cleared so that the request count below proves a fresh fetch and not the earlier download.
    hub.clearRequests();
    AsrModels::download(custom, true);
    EXPECT_EQ(testsupport::readFile(custom / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(folderOf(AsrModelVersion::v3) / "leftover.bin"));
    EXPECT_GT(requestsTo("/resolve/"), 0u);
    expectComplete(AsrModels::load(custom), AsrModelVersion::v3);
}

TEST_F(ModelSetHub, CtcHeadFallsBackFromALocalBundleToTheHubAndIsOptional) {
    publish(AsrModelVersion::tdtCtc110m);
    const fs::path target = folderOf(AsrModelVersion::tdtCtc110m);
    AsrModels::download(target, false, AsrModelVersion::tdtCtc110m);
    const fs::path local = target / "CtcHead.mlmodelc";
    // The folder exists but holds no model, which leads to the "found but failed to load" message
    // and on to the hub.
    testsupport::writeFile(local / "junk", "not a model");

    // Neither the local bundle nor the hub has one: the set still loads.
    auto models = AsrModels::load(target, std::nullopt, AsrModelVersion::tdtCtc110m);
    expectComplete(models, AsrModelVersion::tdtCtc110m);
    EXPECT_FALSE(models.ctcHead);
    EXPECT_TRUE(logged(Type::error, "CTC head model found but failed to load: " + local.string()));
    EXPECT_TRUE(loggedPrefix(Type::error, "CTC head model not available: "));

    // The junk bundle is still there, so this load has to get past it again before the hub's head
    // is used.
    publishCtcRepository();
    log.sink().clear();
    models = AsrModels::load(target, std::nullopt, AsrModelVersion::tdtCtc110m);
    EXPECT_TRUE(models.ctcHead);
    EXPECT_TRUE(logged(Type::info, "[Beta] Loaded CTC head model from HF repo"));
    // The companion set arrives with more than the head: its other bundles are stored in their own
    // folder beside the target.
    EXPECT_TRUE(fs::exists(root() / "parakeet-ctc-110m-coreml" / "MelSpectrogram.mlmodelc"));

    // A local bundle that loads wins.
    fs::remove_all(local);
    fs::copy(root() / "parakeet-ctc-110m-coreml" / "CtcHead.mlmodelc", local, fs::copy_options::recursive);
    hub.clearRequests();
    log.sink().clear();
    models = AsrModels::load(target, std::nullopt, AsrModelVersion::tdtCtc110m);
    EXPECT_TRUE(models.ctcHead);
    // The companion set is on disk by now, so the log text is what shows which copy of the head
    // was used.
    EXPECT_TRUE(logged(Type::info, "[Beta] Loaded CTC head model from local directory"));
    EXPECT_TRUE(hub.requests().empty());
}

// Local folders, vocabulary forms and presence checks: no hub needed.

class LocalSets : public ::testing::Test {
protected:
    // Builds a set as ModelSetHub::publish does, but directly in a folder with the repository's
    // name. Sets of different versions become siblings in `dir`, which the presence checks rely
    // on.
    fs::path write(AsrModelVersion version, ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8) {
        testkit::StandInScripts scripts;
        scripts.prefix = "local-" + std::string(version.caseName());
        scripts.joint = std::make_shared<testkit::ScriptedJointTable>(version.blankId());
        scripts.encoderHiddenSize = version.encoderHiddenSize();
        scripts.decoderLayers = version.decoderLayers();
        scripts.fusedFrontEnd = version.hasFusedEncoder();
        scripts.registerAll();
        const fs::path folder = dir / std::string(version.repo().folderName());
        testkit::writeParakeetModelSet(folder, version, scripts, {{0, "a"}}, precision);
        return folder;
    }
    testsupport::TempDir dir{"local"};
    platform::log::ScopedCapture log;
};

TEST_F(LocalSets, VocabularyFormsAndFailures) {
    struct Row {
        const char* name;
        // A std::string and not a C string, because one row holds a NUL in the middle.
        std::string json;
        // Left empty in failing rows, where it is not compared.
        AsrVocabulary expected;
        const char* error;  // description, or null for success
    };
    // Millions of small values are refused before they are built.
    std::string many = "[";
    while (many.size() < (15u << 20)) many += "{},";
    // `many` holds over five million empty objects and is closed by `{}]`, so it is well-formed
    // and is not refused for its syntax. In the "object" row, "x", "" and the key beyond 64 bits
    // drop out, while "+1" and "-2" read as 1 and -2. In "named twice" the last value of a
    // repeated key counts: "a" replaces 2 and "e" replaces "d", while "01" and "+1", which also
    // mean 1, do not displace "a". In the row after it, "1" ends as a number, so the file fails.
    const Row rows[] = {
        {"array", R"(["a", "\u2581b"])", {{0, "a"}, {1, "\u2581b"}}, nullptr},
        {"object", R"({"0": "a", "x": "b", "+1": "c", "": "d", "-2": "e", "99999999999999999999": "f"})",
         {{0, "a"}, {1, "c"}, {-2, "e"}}, nullptr},
        {"text to number", R"({"a": 1})", {}, "Failed to load ASR models: Vocabulary file has unexpected format"},
        {"array of numbers", R"([1, 2])", {}, "Failed to load ASR models: Vocabulary file has unexpected format"},
        {"number", "42", {}, "Failed to load ASR models: Vocabulary file has unexpected format"},
        {"malformed", "{\"0\": ", {}, "Failed to load ASR models: Vocabulary parsing failed"},
        {"bytes after a NUL", std::string(R"(["a"])") + '\0' + "junk", {}, "Failed to load ASR models: Vocabulary parsing failed"},
        {"many values", many + "{}]", {}, "Failed to load ASR models: Vocabulary parsing failed"},
        {"named twice", R"({"1": 2, "1": "a", "01": "b", "+1": "c", "2": "d", "2": "e"})", {{1, "a"}, {2, "e"}}, nullptr},
        {"ever a number", R"({"1": "a", "1": 2, "2": "b"})", {}, "Failed to load ASR models: Vocabulary file has unexpected format"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path file = dir / (std::string(r.name) + ".json");
        testsupport::writeFile(file, r.json);
        if (!r.error) {
            EXPECT_EQ(AsrModels::loadVocabulary(file), r.expected);
            continue;
        }
        // Two failures are told apart: text that does not parse, and JSON that parses but is not a
        // list of strings or a map from ID to string. Both carry the loadingFailed case.
        const auto e = catchError<AsrModelsError>([&] { AsrModels::loadVocabulary(file); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCase(), AsrModelsError::Case::loadingFailed);
        EXPECT_EQ(e->errorDescription(), r.error);
    }
    // An absent file gets its own description, with file name and full path, instead of a parsing
    // failure.
    const auto missing = catchError<AsrModelsError>([&] { AsrModels::loadVocabulary(dir / "absent.json"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorDescription(), "ASR model 'absent.json' not found at: " + (dir / "absent.json").string());
    // A pipe fails at once rather than waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so a plain open would
    // hang the test here.
    const auto pipe = catchError<AsrModelsError>([&] { AsrModels::loadVocabulary(dir / "fifo.json"); });
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->errorCase(), AsrModelsError::Case::loadingFailed);
}

TEST_F(LocalSets, LoadLocalChecksTheVocabularyFirstThenEachBundle) {
    const fs::path v2 = write(AsrModelVersion::v2);
    const auto models = AsrModels::loadLocal(v2, AsrModelVersion::v2);
    EXPECT_TRUE(models.encoder && models.preprocessor && models.decoder && models.joint);
    EXPECT_FALSE(models.ctcHead);

    // An incomplete vocabulary fails before any bundle is touched.
    nlohmann::json vocabulary = nlohmann::json::object();
    // IDs 0 to 1022 and the extra 2000 make 1024 entries, the right count for v2, yet ID 1023 is
    // absent. A check of the count alone would accept this file.
    for (int id = 0; id < 1023; ++id) vocabulary[std::to_string(id)] = "t";
    vocabulary["2000"] = "extra";
    testsupport::writeFile(v2 / "parakeet_vocab.json", vocabulary.dump());
    // With the decoder gone too, a load that began with the bundles would report a missing model
    // and not the vocabulary.
    fs::remove_all(v2 / "Decoder.mlmodelc");
    auto e = catchError<AsrModelsError>([&] { AsrModels::loadLocal(v2, AsrModelVersion::v2); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), "Local vocabulary must contain every token before the blank ID");

    // The encoder is tried first.
    const fs::path v3 = write(AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2);
    // Two bundles are missing, so the name in the error tells which one was tried first.
    fs::remove_all(v3 / "Decoder.mlmodelc");
    fs::remove_all(v3 / "Encoder_v2.mlmodelc");
    e = catchError<AsrModelsError>([&] {
        AsrModels::loadLocal(v3, AsrModelVersion::v3, std::nullopt, ParakeetEncoderPrecision::int8V2);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), AsrModelsError::Case::modelNotFound);
    EXPECT_EQ(e->message(), "Encoder_v2.mlmodelc");

    // A CTC head that is there but does not load fails the local load.
    const fs::path fused = write(AsrModelVersion::tdtCtc110m);
    // A missing head is accepted. Only one that is present and broken makes loadLocal throw,
    // whereas AsrModels::load logs the failure and carries on.
    EXPECT_TRUE(AsrModels::loadLocal(fused, AsrModelVersion::tdtCtc110m).preprocessor);
    testsupport::writeFile(fused / "CtcHead.mlmodelc" / "junk", "x");
    EXPECT_ANY_THROW(AsrModels::loadLocal(fused, AsrModelVersion::tdtCtc110m));
}

TEST_F(LocalSets, PresenceChecksNeedEveryBundleAndTheVocabulary) {
    const fs::path v2 = write(AsrModelVersion::v2);
    EXPECT_TRUE(AsrModels::modelsExist(v2, AsrModelVersion::v2));
    EXPECT_TRUE(AsrModels::modelsExist(v2));
    // Asking for v3 leads to v3's own sibling folder, which has not been written yet, although the
    // path given holds a complete v2 set.
    EXPECT_FALSE(AsrModels::modelsExist(v2, AsrModelVersion::v3));

    // The version is read from the path, case-insensitively; the set is looked up in its
    // repository folder beside the path.
    EXPECT_TRUE(AsrModels::modelsExist(dir / "PARAKEET-TDT-0.6B-V2"));

    fs::remove(v2 / "parakeet_vocab.json");
    EXPECT_FALSE(AsrModels::modelsExist(v2, AsrModelVersion::v2));

    // No known name: v3 with the 8-bit encoder.
    const fs::path plain = dir / "plain";
    // This folder is not created at any point. The answer turns true below only because a v3 set
    // appears beside it.
    EXPECT_FALSE(AsrModels::modelsExist(plain));
    write(AsrModelVersion::v3);
    EXPECT_TRUE(AsrModels::modelsExist(plain));
}

TEST_F(LocalSets, ValidationLoadsEveryBundleOfTheDefaultFolder) {
    // isModelValid is given a version but no folder, so the set has to be placed in the default
    // cache directory.
    const fs::path folder = AsrModels::defaultCacheDirectory(AsrModelVersion::v2);
    // Leftovers from an earlier run would make the first check pass validation.
    fs::remove_all(folder);
    EXPECT_FALSE(AsrModels::isModelValid(AsrModelVersion::v2));

    const fs::path local = write(AsrModelVersion::v2);
    // fs::copy creates the target folder itself but not its missing parents.
    fs::create_directories(folder.parent_path());
    fs::copy(local, folder, fs::copy_options::recursive);
    EXPECT_TRUE(AsrModels::isModelValid(AsrModelVersion::v2));

    // Only the decoder is damaged, so the log must name it: validation goes beyond checking that
    // the bundles exist.
    testsupport::writeFile(folder / "Decoder.mlmodelc" / platform::ml::MLModelManifest::fileName, "{");
    EXPECT_FALSE(AsrModels::isModelValid(AsrModelVersion::v2));
    bool logged = false;
    for (const auto& e : log.entries()) logged |= e.message.rfind("Model validation failed: Decoder - ", 0) == 0;
    EXPECT_TRUE(logged);
    // The folder lies outside the fixture's temporary directory, so the test removes it itself.
    fs::remove_all(folder);
}
