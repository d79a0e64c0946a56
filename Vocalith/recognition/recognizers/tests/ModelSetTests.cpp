#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerManager.h"
#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

// Repeats each token over four frames: {12, 13} becomes 12 12 12 12 13 13 13 13.
std::vector<float> fourFramesEach(const std::vector<std::int64_t>& tokens) {
    std::vector<std::int64_t> frames;
    for (const auto t : tokens) frames.insert(frames.end(), 4, t);
    return testkit::valueCodedAudio(frames, 160);
}

// Looks only at the folder's own entries, not below them, and throws if the folder does not exist.
bool holdsCompiledCopies(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("ostrel-mlcompile")) return true;
    return false;
}

}  // namespace

// `repository()` is what the hub serves and `folder()` is the local cache that downloads fill;
// tests alter either one on purpose. The base SetUp runs first because everything after it uses
// its environment, directory and hub. TMPDIR is redirected so that a test can look for compiled
// copies in a folder nothing else writes to.
class ParaformerModelSet : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        env.set("XDG_DATA_HOME", (dir / "data").string()).set("TMPDIR", (dir / "tmp").string());
        // The folder has to exist before anything asks for the temporary directory, since the
        // standard library reports an error when TMPDIR names no directory.
        fs::create_directories(dir / "tmp");
        hub.setKeepAlive(false);
        standIns.prefix = "paraformer-set";
        standIns.registerAll();
        writeRepository();
    }
    // Kept apart from SetUp so that a test can delete the repository and put it back.
    void writeRepository() {
        standIns.writeModelSet(repository(), testkit::wordVocabularyJson(64));
        standIns.writeModelSet(repository(), testkit::wordVocabularyJson(64), true);
    }
    fs::path repository() const { return hub.root() / "Quenmar/paraformer-large-zh-coreml"; }
    fs::path folder() const { return dir / "data/Vocalith/Models/paraformer-large-zh"; }
    testkit::ParaformerStandIns standIns;
};

TEST_F(ParaformerModelSet, DownloadsLoadsAndTranscribesFromTheHub) {
    EXPECT_EQ(ParaformerModels::requiredFiles(ParaformerPrecision::int8),
              (std::vector<std::string>{"ParaformerPreprocessor.mlmodelc", "ParaformerEncoder_int8.mlmodelc",
                                        "ParaformerCifAlphas.mlmodelc", "ParaformerDecoder_int8.mlmodelc", "vocab.json"}));
    EXPECT_EQ(ParaformerPrecision::fromRawValue("int8"), ParaformerPrecision::int8);
    // Raw values are matched with regard to case.
    EXPECT_FALSE(ParaformerPrecision::fromRawValue("INT8"));
    const auto manager = ParaformerManager::load();
    EXPECT_EQ(manager->transcribe(fourFramesEach({0, 12, 13})), "w12 w13");
    EXPECT_TRUE(ParaformerModels::modelsExist(folder()));
    // The default check does not look at int8 files, so removing this decoder changes nothing for
    // it, while the int8 check fails.
    fs::remove_all(folder() / "ParaformerDecoder_int8.mlmodelc");
    EXPECT_TRUE(ParaformerModels::modelsExist(folder()));
    EXPECT_FALSE(ParaformerModels::modelsExist(folder(), ParaformerPrecision::int8)) << "only the fp16 files";
    // The count is taken before a second download: with the set complete, that call must return
    // the folder without requesting a single file.
    const auto fetched = requestsTo("/resolve/");
    EXPECT_EQ(ParaformerModels::download(), folder());
    EXPECT_EQ(requestsTo("/resolve/"), fetched);
    const auto lines = log.messages("ParaformerModels");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Paraformer models already present at: " + folder().string()), lines.end());

    // A bundle still holding a ".partial" file is incomplete.
    std::ofstream(folder() / "ParaformerDecoder.mlmodelc" / "weights.partial") << "x";
    EXPECT_FALSE(ParaformerModels::modelsExist(folder()));
}

TEST_F(ParaformerModelSet, ABrokenBundleIsFetchedAgainButOfflineTheCacheIsKept) {
    ParaformerManager::load();
    // The decoder's bundle keeps its shell but loses its manifest: present, yet it cannot load.
    fs::remove(folder() / "ParaformerDecoder.mlmodelc" / "model.json");
    // The flag is static and outlasts this call, so it has to be set back before the online load.
    // The checks in between are non-fatal, so a failing one does not skip the reset.
    HubConnection::offlineMode = true;
    EXPECT_ANY_THROW(ParaformerManager::load());
    EXPECT_TRUE(fs::exists(folder() / "ParaformerDecoder.mlmodelc")) << "offline: the cache stays as it was";
    EXPECT_FALSE(fs::exists(folder() / "ParaformerDecoder.mlmodelc" / "model.json"));
    HubConnection::offlineMode = false;
    const auto manager = ParaformerManager::load();
    EXPECT_TRUE(fs::exists(folder() / "ParaformerDecoder.mlmodelc" / "model.json")) << "deleted and fetched again";
    EXPECT_EQ(manager->transcribe(fourFramesEach({14})), "w14");
}

// With the repository gone a forced fetch must throw, yet the models already cached stay usable.
// Once the repository is back, force requests files again although the cache is complete, which
// the rising request count proves.
TEST_F(ParaformerModelSet, AFailedForcedFetchKeepsTheModels) {
    ParaformerModels::download();
    fs::remove_all(repository());
    EXPECT_ANY_THROW(ParaformerModels::download(ParaformerPrecision::fp16, true));
    EXPECT_TRUE(ParaformerModels::modelsExist(folder()));
    writeRepository();
    const auto before = requestsTo("/resolve/");
    EXPECT_EQ(ParaformerModels::download(ParaformerPrecision::fp16, true), folder());
    EXPECT_GT(requestsTo("/resolve/"), before);
    EXPECT_TRUE(ParaformerModels::modelsExist(folder()));
}

TEST_F(ParaformerModelSet, PackagesCompileWithoutLeavingCopiesAndAMissingModelIsNamed) {
    testsupport::TempDir local{"paraformer-package"};
    standIns.writeModelSet(local.path(), testkit::wordVocabularyJson(64), false, true);
    ASSERT_TRUE(fs::exists(local / "ParaformerEncoder.mlpackage"));
    // Two rounds, because removing the first round's compiled copy must not stop the same package
    // from being loaded again.
    for (int i = 0; i < 2; ++i) {
        const auto models = ParaformerModels::load(local.path());
        EXPECT_EQ(ParaformerManager(models).transcribe(fourFramesEach({15})), "w15");
        // `models` is still in scope here, so the copy is already gone while the loaded models are
        // alive, not merely after they are released.
        EXPECT_FALSE(holdsCompiledCopies(dir / "tmp")) << "the compiled copy is removed once loaded";
    }
    fs::remove_all(local / "ParaformerEncoder.mlpackage");
    const auto error = catchError<ASRError>([&] { ParaformerModels::load(local.path()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Paraformer model not found: ParaformerEncoder");
}

// Each case shrinks one output of an otherwise working set. The audio codes three tokens, for
// instance, so a decoder with a single logit position cannot serve them all. Only the start of
// each message is compared.
TEST_F(ParaformerModelSet, OutputsTooSmallForTheirReadingAreRefused) {
    struct Case {
        const char* name;
        std::function<void(testkit::ParaformerStandIns&)> spoil;
        const char* message;
    } cases[] = {
        {"narrow features", [](auto& s) { s.featureWidth = 80; }, "Paraformer preprocessor's `features`"},
        {"narrow enc_out", [](auto& s) { s.encoderWidth = 256; }, "Paraformer encoder's `enc_out`"},
        {"short alphas", [](auto& s) { s.alphasFrames = 3; }, "Paraformer CifAlphas's `alphas`"},
        {"short logits", [](auto& s) { s.logitPositions = 1; }, "Paraformer decoder's `logits`"},
    };
    int n = 0;
    for (const auto& c : cases) {
        testsupport::TempDir local{"paraformer-spoilt"};
        testkit::ParaformerStandIns spoilt;
        spoilt.prefix = "paraformer-spoilt-" + std::to_string(++n);
        c.spoil(spoilt);
        spoilt.registerAll();
        spoilt.writeModelSet(local.path(), testkit::wordVocabularyJson(64));
        // Loading must succeed with the wrong sizes, as it sits outside catchError; the refusal
        // comes from transcribe.
        ParaformerManager manager(ParaformerModels::load(local.path()));
        const auto error = catchError<ASRError>([&] { manager.transcribe(fourFramesEach({5, 6, 7})); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_TRUE(error->message().starts_with(c.message)) << c.name << ": " << error->message();
    }
    // Half-precision encoder rows read as the same values.
    testsupport::TempDir local{"paraformer-half"};
    testkit::ParaformerStandIns half;
    half.prefix = "paraformer-half";
    half.halfEncoder = true;
    half.registerAll();
    half.writeModelSet(local.path(), testkit::wordVocabularyJson(64));
    EXPECT_EQ(ParaformerManager(ParaformerModels::load(local.path())).transcribe(fourFramesEach({5, 6})), "w5 w6");
}

// The same arrangement as the Paraformer fixture, with one set in the repository and its cache
// under XDG_DATA_HOME. Ids 50 to 53 are spelled as tags, and the expected transcripts contain none
// of them.
class SenseVoiceModelSet : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        env.set("XDG_DATA_HOME", (dir / "data").string());
        hub.setKeepAlive(false);
        standIns.prefix = "sensevoice-set";
        standIns.registerAll();
        standIns.writeModelSet(repository(), testkit::wordVocabularyJson(64, {{50, "<|en|>"}, {51, "<|a|>"}, {52, "<|b|>"}, {53, "<|c|>"}}));
    }
    fs::path repository() const { return hub.root() / "Quenmar/sensevoice-small-coreml"; }
    fs::path folder() const { return dir / "data/Vocalith/Models/sensevoice-small"; }
    testkit::SenseVoiceStandIns standIns;
};

TEST_F(SenseVoiceModelSet, DownloadsLoadsTranscribesAndRecovers) {
    const auto manager = SenseVoiceManager::load();
    // Frames 0 21 21 22 give two words: 0 yields none and the adjacent 21s merge into one.
    EXPECT_EQ(manager->transcribe(testkit::valueCodedAudio({0, 21, 21, 22}, 160)), "w21 w22");
    EXPECT_EQ(standIns.log->selectors, (std::vector<std::int64_t>{0, 15}));
    // A default load fetched the int8 encoder only, so the fp32 set counts as absent.
    EXPECT_FALSE(SenseVoiceModels::modelsExist(folder(), SenseVoiceEncoderPrecision::fp32));
    std::ofstream(folder() / "SenseVoiceSmall_int8.mlmodelc" / "weights.bin.partial") << "x";
    EXPECT_FALSE(SenseVoiceModels::modelsExist(folder())) << "a bundle still being fetched";
    fs::remove(folder() / "SenseVoiceSmall_int8.mlmodelc" / "weights.bin.partial");
    EXPECT_TRUE(SenseVoiceModels::modelsExist(folder()));
    // Without its manifest the bundle cannot load. Offline that is an error and the file stays
    // missing; back online, the next load fetches the bundle again and transcribes.
    fs::remove(folder() / "SenseVoiceSmall_int8.mlmodelc" / "model.json");
    HubConnection::offlineMode = true;
    EXPECT_ANY_THROW(SenseVoiceManager::load());
    EXPECT_FALSE(fs::exists(folder() / "SenseVoiceSmall_int8.mlmodelc" / "model.json"));
    HubConnection::offlineMode = false;
    EXPECT_EQ(SenseVoiceManager::load()->transcribe(testkit::valueCodedAudio({23}, 160)), "w23");
    EXPECT_EQ(SenseVoiceModels::download(), folder());
    fs::remove_all(repository());
    EXPECT_ANY_THROW(SenseVoiceModels::download(SenseVoiceEncoderPrecision::int8, true));
    EXPECT_TRUE(SenseVoiceModels::modelsExist(folder())) << "a failed forced fetch keeps the set";
}

TEST_F(ParaformerModelSet, TwoFetchesOfOneFolderRunOneAfterTheOther) {
    // What one fetch costs, learned in a folder of its own.
    env.set("XDG_DATA_HOME", (dir / "first").string());
    ParaformerModels::download();
    // The number of requests for one complete set, used as the unit below.
    const auto one = requestsTo("/resolve/");
    // The environment is changed before any thread starts, because altering it while another
    // thread reads it is a data race.
    env.set("XDG_DATA_HOME", (dir / "data").string());

    // Two plain fetches at once: the second finds the set the first made.
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([] { ParaformerModels::download(); });
    for (auto& t : threads) t.join();
    // The total includes the fetch into the first folder, so two sets' worth means the two threads
    // together fetched just one. Had both fetched, it would be three.
    EXPECT_EQ(requestsTo("/resolve/"), 2 * one);
    // Two forced fetches at once: each replaces the folder whole, neither trips over the other.
    threads.clear();
    std::atomic<int> failures{0};
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            // An exception leaving a thread's function would end the whole process, so failures
            // are caught and counted in an atomic that both threads may raise.
            try {
                ParaformerModels::download(ParaformerPrecision::fp16, true);
            } catch (...) {
                ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(ParaformerModels::modelsExist(folder()));
    // The staging folder sits beside the model folder and must be gone once both forced fetches
    // are done.
    EXPECT_FALSE(fs::exists(folder().parent_path() / ".staging-paraformer-large-zh"));
}
