/*
 * Runs the PocketTTS downloader against a local hub that serves small made-up files and records
 * requests. A test fills the hub, the disk or both, calls one of the ensure functions, and then
 * compares the folder, the log and the requests. What was not published answers 404, which stands
 * for a missing file. The tests hold the downloader to three rules: a complete cache costs no
 * request, an incomplete one is completed, and an optional file that fails does not fail the pack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/synthesis/pockettts/PocketTtsResourceDownloader.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/core/Error.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
namespace Downloader = PocketTtsResourceDownloader;
namespace kit = testkit::pockettts;
using Placement = PocketTtsModelPlacement;
using Precision = PocketTtsPrecision;
using Type = platform::log::Type;

const std::string repo(Downloader::repoId);

// The count is in floats, not in bytes: floats(1024) is 4096 bytes, the size the log reports for
// bos_before_voice.bin.
std::string floats(std::size_t count, char fill = '\x01') { return std::string(count * 4, fill); }

// The publish helpers fill the hub, and writeBundle and cachedPack fill the disk. Neither kind
// touches the other side, so each test decides what is left to download.
class PocketTtsResourceDownloaderTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
    }

    // A compiled bundle on the hub: complete unless told otherwise.
    void publishBundle(const std::string& path, bool complete = true) {
        // The text contains the path, so files of different bundles differ, and they also differ
        // from the "local" that writeBundle puts on disk.
        hub.writeFile(repo, path + "/model.mil", "program " + path);
        // A bundle without coremldata.bin counts as incomplete, even when its other files are
        // there.
        if (complete) hub.writeFile(repo, path + "/coremldata.bin", "data " + path);
    }
    static void writeBundle(const fs::path& bundle, bool complete = true) {
        fs::create_directories(bundle);
        testsupport::writeFile(bundle / "model.mil", "local");
        if (complete) testsupport::writeFile(bundle / "coremldata.bin", "local");
    }
    // Every bundle of every placement and precision, the constants, a stock voice and a decoy per
    // skip rule, below the pack's path.
    void publishPack(PocketTtsLanguage language) {
        const std::string sub = language.repoSubdirectory();
        for (const char* name : {"cond_prefill.mlmodelc", "cond_prefill_ane.mlmodelc", "flowlm_step.mlmodelc",
                                 "flowlm_stepv2.mlmodelc", "flowlm_step_ane.mlmodelc", "flow_decoder_fused.mlmodelc",
                                 "mimi_decoder.mlmodelc"})
            publishBundle(sub + "/" + name);
        hub.writeFile(repo, sub + "/constants_bin/bos_emb.bin", floats(32));
        hub.writeFile(repo, sub + "/constants_bin/bos_before_voice.bin", floats(1024));
        hub.writeFile(repo, sub + "/constants_bin/alba.safetensors", voiceBytes());
        // From here on come the decoys. They exist on the hub so that a test can see them being
        // skipped, not merely missing.
        hub.writeFile(repo, sub + "/constants/bos_emb.safetensors", "decoy");
        hub.writeFile(repo, sub + "/x.mlpackage/Manifest.json", "decoy");
        hub.writeFile(repo, sub + "/.DS_Store", "decoy");
        hub.writeFile(repo, sub + "/verify.wav", "decoy");
    }
    // A pack as an older release left it: complete bundles and constants, no side files.
    fs::path cachedPack(PocketTtsLanguage language, Placement placement = Placement::gpu,
                        Precision precision = Precision::fp16) {
        const fs::path root = languageRoot(language);
        // The list depends on precision and placement, so the cached pack fits the call under
        // test. Entries that are not bundles are passed over here.
        for (const auto& name : ModelNames::PocketTTS::requiredModels(precision, placement))
            if (name.ends_with(".mlmodelc")) writeBundle(root / name);
        // Without bos_before_voice.bin the pack still counts as cached, but the next ensureModels
        // tries to fetch that file.
        kit::writeConstantsPack(root, {.bosBeforeVoice = false});
        return root;
    }
    // Writes and reads the file anew on each call. The bytes come out the same, so tests may
    // compare one call with another.
    std::string voiceBytes() {
        const fs::path file = dir / "voice.safetensors";
        kit::writeVoice(file, 6, 4, [](std::int64_t) { return 4; });
        return testsupport::readFile(file);
    }
    fs::path languageRoot(PocketTtsLanguage language) const {
        return models / "Models" / "pocket-tts" / language.repoSubdirectory();
    }
    // The folder above the language packs. Files that belong to no single language go here, such
    // as encoder_recover_pinv.bin and the shared encoder.
    fs::path repositoryFolder() const { return models / "Models" / "pocket-tts"; }
    std::vector<std::string> lines(Type type) const {
        std::vector<std::string> out;
        for (const auto& e : log.entries())
            if (e.category == "PocketTtsResourceDownloader" && e.type == type) out.push_back(e.message);
        return out;
    }
    std::vector<std::string> lines() const { return log.messages("PocketTtsResourceDownloader"); }
    fs::path ensure(PocketTtsLanguage language, Placement placement = Placement::gpu,
                    Precision precision = Precision::fp16) {
        return Downloader::ensureModels(language, models, precision, placement);
    }

    fs::path models = dir / "models";
};

TEST_F(PocketTtsResourceDownloaderTest, SkipRules) {
    // The required set decides which bundles are skipped. For fp16 on the GPU, the ANE and v2
    // builds are dropped and cond_prefill is kept.
    const auto gpu = ModelNames::PocketTTS::requiredModels(Precision::fp16, Placement::gpu);
    struct Case {
        std::string path;
        bool skipped;
    };
    for (const auto& [path, skipped] : std::vector<Case>{
             {".DS_Store", true},
             {"verify.wav", true},
             {"v2.1/english/verify.wav", true},
             {"v2.1/english/x.mlpackage", true},
             {"v2.1/english/x.mlpackage/Manifest.json", true},
             {"v2.1/english/cond_prefill_ane.mlmodelc/model.mil", true},
             {"v2.1/english/flowlm_stepv2.mlmodelc/weights/weight.bin", true},
             {"v2.1/english/cond_prefill.mlmodelc/model.mil", false},
             // only the first bundle component decides
             {"v2.1/english/cond_prefill.mlmodelc/inner.mlmodelc/x", false},
             {"v2.1/english/constants/bos_emb.safetensors", true},
             {"v2.1/english/constants_bin/alba.safetensors", false},
             {"v2.1/english/constants_bin/bos_before_voice.bin", false},
         })
        EXPECT_EQ(Downloader::shouldSkipRepoFile(path, gpu), skipped) << path;
}

TEST_F(PocketTtsResourceDownloaderTest, FreshPackThenCacheHitWithoutRequests) {
    publishPack(PocketTtsLanguage::english);
    const fs::path root = ensure(PocketTtsLanguage::english);
    EXPECT_EQ(root, languageRoot(PocketTtsLanguage::english));
    for (const char* present : {"cond_prefill.mlmodelc/coremldata.bin", "flowlm_step.mlmodelc/coremldata.bin",
                                "flow_decoder_fused.mlmodelc/model.mil", "mimi_decoder.mlmodelc/coremldata.bin",
                                "constants_bin/alba.safetensors", "constants_bin/bos_before_voice.bin"})
        EXPECT_TRUE(fs::exists(root / present)) << present;
    // All of these were on the hub, so their absence proves that they were filtered out.
    for (const char* absent : {"cond_prefill_ane.mlmodelc", "flowlm_stepv2.mlmodelc", "flowlm_step_ane.mlmodelc",
                               "constants", "x.mlpackage", ".DS_Store", "verify.wav"})
        EXPECT_FALSE(fs::exists(root / absent)) << absent;
    EXPECT_EQ(lines(Type::info).front(),
              "Downloading PocketTTS english (fp16) language pack from HuggingFace (v2.1/english)...");

    hub.clearRequests();
    // Served from disk. Even a single question to the hub about the pack would show up as a
    // request.
    EXPECT_EQ(ensure(PocketTtsLanguage::english), root);
    EXPECT_TRUE(hub.requests().empty());
    // The log was not cleared, so it still holds the lines of the first call and the cache hit
    // comes last.
    EXPECT_EQ(lines(Type::info).back(), "PocketTTS english (fp16) models found in cache");
}

TEST_F(PocketTtsResourceDownloaderTest, UnusedFlowStepBuildIsRemoved) {
    struct Case {
        Precision precision;
        std::string unused, kept;
    };
    // The two builds of the flow-LM step do not stay side by side: each round keeps the one its
    // precision uses and deletes the other.
    for (const auto& [precision, unused, kept] : std::vector<Case>{
             {Precision::fp16, "flowlm_stepv2.mlmodelc", "flowlm_step.mlmodelc"},
             {Precision::int8, "flowlm_step.mlmodelc", "flowlm_stepv2.mlmodelc"},
         }) {
        log.sink().clear();
        const fs::path root = cachedPack(PocketTtsLanguage::english, Placement::gpu, precision);
        // Put in place beforehand, because fetching it would break the check that no request was
        // made.
        testsupport::writeFile(root / "constants_bin" / "bos_before_voice.bin", floats(1024));
        writeBundle(root / unused);
        writeBundle(root / kept);
        hub.clearRequests();
        ensure(PocketTtsLanguage::english, Placement::gpu, precision);
        EXPECT_FALSE(fs::exists(root / unused)) << unused;
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
        EXPECT_TRUE(hub.requests().empty());
        // Read from the end, since the cache hit is logged in the same call.
        EXPECT_EQ(lines(Type::info).back(), "Removed unused PocketTTS variant on disk: " + unused);
    }
}

// An interrupted download leaves a bundle without its data; the next call must finish it rather
// than take the pack as cached.
TEST_F(PocketTtsResourceDownloaderTest, IncompleteCachedBundleResumesTheDownload) {
    publishPack(PocketTtsLanguage::english);
    const fs::path root = cachedPack(PocketTtsLanguage::english);
    // The folder and its model.mil stay and just the data file goes, so a check for the folder
    // alone would take the pack as complete.
    fs::remove(root / "cond_prefill.mlmodelc" / "coremldata.bin");
    ensure(PocketTtsLanguage::english);
    EXPECT_TRUE(fs::exists(root / "cond_prefill.mlmodelc" / "coremldata.bin"));
    // The first line must announce a download; a cache hit here would mean that the gap went
    // unnoticed.
    EXPECT_EQ(lines(Type::info).front(),
              "Downloading PocketTTS english (fp16) language pack from HuggingFace (v2.1/english)...");
}

TEST_F(PocketTtsResourceDownloaderTest, SideFilesOfCachedPacks) {
    // Both packs get the files on the hub. What the German pack lacks afterwards was therefore not
    // wanted, rather than not available.
    for (auto language : {PocketTtsLanguage(PocketTtsLanguage::french24L), PocketTtsLanguage(PocketTtsLanguage::german)}) {
        const std::string sub = language.repoSubdirectory();
        hub.writeFile(repo, sub + "/constants_bin/bos_before_voice.bin", floats(1024));
        hub.writeFile(repo, sub + "/constants_bin/speaker_proj_weight.bin", std::string(131072, '\x02'));
    }
    // Published at the root of the repository, outside any language folder.
    hub.writeFile(repo, "encoder_recover_pinv.bin", std::string(131072, '\x03'));

    const fs::path french = cachedPack(PocketTtsLanguage::french24L);
    ensure(PocketTtsLanguage::french24L);
    EXPECT_EQ(testsupport::readFile(french / "constants_bin" / "bos_before_voice.bin"), floats(1024));
    EXPECT_EQ(fs::file_size(french / "constants_bin" / "speaker_proj_weight.bin"), 131072u);
    EXPECT_EQ(fs::file_size(repositoryFolder() / "encoder_recover_pinv.bin"), 131072u);
    // The whole list is compared, which fixes the order too: the cache hit, then the two files
    // inside the pack, then the shared one.
    EXPECT_EQ(lines(Type::info), (std::vector<std::string>{
                                     "PocketTTS french_24l (fp16) models found in cache",
                                     "Backfilling bos_before_voice.bin for cached french_24l pack...",
                                     "Wrote bos_before_voice.bin (4096 bytes)",
                                     "Backfilled speaker_proj_weight.bin for french_24l (131072 bytes)",
                                     "Fetching encoder_recover_pinv.bin (voice-clone reprojection)...",
                                     "Wrote encoder_recover_pinv.bin (131072 bytes)",
                                 }));

    // French left this file in the shared folder. It has to go, or the check below could not tell
    // whether German fetched it.
    fs::remove(repositoryFolder() / "encoder_recover_pinv.bin");
    hub.clearRequests();
    const fs::path german = cachedPack(PocketTtsLanguage::german);
    ensure(PocketTtsLanguage::german);
    EXPECT_TRUE(fs::exists(german / "constants_bin" / "bos_before_voice.bin"));
    EXPECT_FALSE(fs::exists(german / "constants_bin" / "speaker_proj_weight.bin"));
    EXPECT_FALSE(fs::exists(repositoryFolder() / "encoder_recover_pinv.bin"));
    // The one request is for bos_before_voice.bin. The 6-layer pack does not even ask for the two
    // projection files.
    EXPECT_EQ(hub.requests().size(), 1u);
}

TEST_F(PocketTtsResourceDownloaderTest, FailedSideFilesLeaveThePackUsable) {
    // Nothing published: every side file answers 404.
    const fs::path root = cachedPack(PocketTtsLanguage::english);
    // The call still returns the pack: a missing side file is logged and not thrown.
    EXPECT_EQ(ensure(PocketTtsLanguage::english), root);
    // The status text is taken from the error type, so the test fixes just the wording around it.
    const std::string status = AssetDownloader::Error::invalidResponse("bos_before_voice.bin (english)", 404).description();
    EXPECT_EQ(lines(Type::error),
              std::vector<std::string>{"Failed to backfill bos_before_voice.bin for english: " + status +
                                       ". Cloned-voice v1 prefill will fail until this file is available; shipped "
                                       "snapshot voices are unaffected."});

    log.sink().clear();
    cachedPack(PocketTtsLanguage::french24L);
    ensure(PocketTtsLanguage::french24L);
    // The three files fail at different levels. A missing speaker_proj_weight.bin is a debug line,
    // while the other two are errors.
    const auto debug = lines(Type::debug);
    const std::string projection =
        AssetDownloader::Error::invalidResponse("speaker_proj_weight.bin (french_24l)", 404).description();
    EXPECT_NE(std::find(debug.begin(), debug.end(),
                        "No speaker_proj_weight.bin for french_24l (" + projection +
                            "); voice cloning there is unaffected or unsupported."),
              debug.end());
    const auto errors = lines(Type::error);
    // One error for bos_before_voice.bin and one for encoder_recover_pinv.bin. ASSERT is needed
    // because errors[1] is read next.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "Failed to fetch encoder_recover_pinv.bin: " +
                             AssetDownloader::Error::invalidResponse("encoder_recover_pinv.bin", 404).description() +
                             ". Non-English live voice cloning will not re-project correctly until it is available; "
                             "other paths are unaffected.");
}

// A side file of the wrong size would fail every later load; it is never written, and the next
// call fetches it again.
TEST_F(PocketTtsResourceDownloaderTest, SideFilesOfTheWrongSizeAreNotWritten) {
    const std::string sub = PocketTtsLanguage(PocketTtsLanguage::french24L).repoSubdirectory();
    // Each body is one float short: 1023 * 4 = 4092 bytes instead of 4096, and 131068 instead of
    // 131072 for the other two. The hub serves them normally, so the size is the one sign that
    // something is wrong.
    hub.writeFile(repo, sub + "/constants_bin/bos_before_voice.bin", floats(1023));
    hub.writeFile(repo, sub + "/constants_bin/speaker_proj_weight.bin", std::string(131068, '\x02'));
    hub.writeFile(repo, "encoder_recover_pinv.bin", std::string(131068, '\x03'));
    const fs::path root = cachedPack(PocketTtsLanguage::french24L);
    ensure(PocketTtsLanguage::french24L);
    EXPECT_FALSE(fs::exists(root / "constants_bin" / "bos_before_voice.bin"));
    EXPECT_FALSE(fs::exists(root / "constants_bin" / "speaker_proj_weight.bin"));
    EXPECT_FALSE(fs::exists(repositoryFolder() / "encoder_recover_pinv.bin"));
    const auto errors = lines(Type::error);
    // Three files are bad but two errors are logged: as with a 404, the failure of
    // speaker_proj_weight.bin is not reported as an error.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("Failed to backfill bos_before_voice.bin for french_24l: Model "
                                      "bos_before_voice.bin (4092 bytes, expected 4096) is corrupted."))
        << errors[0];

    // The hub now has the right size. The next call finds the file absent and fetches it, with no
    // reset in between.
    hub.writeFile(repo, sub + "/constants_bin/bos_before_voice.bin", floats(1024));
    ensure(PocketTtsLanguage::french24L);
    EXPECT_TRUE(fs::exists(root / "constants_bin" / "bos_before_voice.bin"));
}

TEST_F(PocketTtsResourceDownloaderTest, AneStateNeedsAHandInstalledStateModel) {
    // publishPack leaves out the state model, so everything can be fetched except the one bundle
    // this placement depends on.
    publishPack(PocketTtsLanguage::german);
    const auto e = caught<PocketTTSError>([&] { ensure(PocketTtsLanguage::german, Placement::aneState); });
    const fs::path root = languageRoot(PocketTtsLanguage::german);
    EXPECT_EQ(e.errorCase(), PocketTTSError::Case::modelNotFound);
    EXPECT_TRUE(e.payload().starts_with("pocket_state.mlmodelc is required for the `.aneState` placement but is not "
                                        "published upstream. Install the "))
        << e.payload();
    // The message ends with the exact folder, so a user knows where the bundle has to go.
    EXPECT_TRUE(e.payload().ends_with("pocket_flowlm_mf_state.mlmodelc) at " + root.string() + "."))
        << e.payload();
    // The rest of the pack was downloaded before the error was thrown, so the state model is all
    // that remains to be added.
    EXPECT_TRUE(fs::exists(root / "mimi_decoder.mlmodelc" / "coremldata.bin"));

    // A bundle placed by hand is accepted like a downloaded one, and the same call now succeeds.
    writeBundle(root / "pocket_state.mlmodelc");
    EXPECT_EQ(ensure(PocketTtsLanguage::german, Placement::aneState), root);
}

TEST_F(PocketTtsResourceDownloaderTest, SharedMimiEncoder) {
    // Published at the repository root, because this encoder belongs to no language.
    publishBundle("mimi_encoderv2.mlmodelc");
    const fs::path target = Downloader::ensureMimiEncoder(models);
    EXPECT_EQ(target, repositoryFolder() / "mimi_encoderv2.mlmodelc");
    EXPECT_TRUE(fs::exists(target / "coremldata.bin"));
    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureMimiEncoder(models), target);
    EXPECT_TRUE(hub.requests().empty());
    // Two lines for two calls: the first downloads and the second finds the bundle on disk.
    EXPECT_EQ(lines(Type::info), (std::vector<std::string>{"Downloading Mimi encoder for voice cloning...",
                                                           "Mimi encoder found in cache"}));
}

TEST_F(PocketTtsResourceDownloaderTest, PackMimiEncoder) {
    const PocketTtsLanguage french(PocketTtsLanguage::french24L);
    const fs::path target = languageRoot(french) / "mimi_encoderv3.mlmodelc";
    publishBundle("v2.1/french_24l/mimi_encoderv3.mlmodelc");
    // A third file next to model.mil and coremldata.bin, large enough to be cut in the middle.
    hub.writeFile(repo, "v2.1/french_24l/mimi_encoderv3.mlmodelc/weights.bin", std::string(4096, 'w'));

    // A download cut short: the data file still ".partial"; it is resumed.
    writeBundle(target);
    // 1000 of 4096 bytes are there. model.mil and coremldata.bin are both present, so nothing but
    // the ".partial" file shows that the bundle is unfinished.
    testsupport::writeFile(target / "weights.bin.partial", std::string(1000, 'w'));
    EXPECT_EQ(Downloader::ensurePackMimiEncoder(french, models), target);
    EXPECT_EQ(testsupport::readFile(target / "weights.bin"), std::string(4096, 'w'));
    EXPECT_FALSE(fs::exists(target / "weights.bin.partial"));

    hub.clearRequests();
    log.sink().clear();
    EXPECT_EQ(Downloader::ensurePackMimiEncoder(french, models), target);
    EXPECT_TRUE(hub.requests().empty());
    // A hit is silent here, unlike for the shared encoder, which logs that it was found.
    EXPECT_TRUE(lines().empty());
}

TEST_F(PocketTtsResourceDownloaderTest, PackMimiEncoderStillIncompleteFallsBack) {
    const PocketTtsLanguage german(PocketTtsLanguage::german24L);
    // Without coremldata.bin on the hub, each download ends incomplete, however often it is
    // repeated.
    publishBundle("v2.1/german_24l/mimi_encoderv3.mlmodelc", false);
    EXPECT_EQ(Downloader::ensurePackMimiEncoder(german, models), std::nullopt);
    // One request from the first download and one after the folder was cleared. A bundle that
    // stays broken must not cause an endless loop.
    EXPECT_EQ(requestsTo("mimi_encoderv3.mlmodelc/model.mil"), 2u);
    EXPECT_EQ(lines(Type::error),
              (std::vector<std::string>{
                  "Per-language Mimi encoder bundle for german_24l is corrupt after resume; clearing and "
                  "re-downloading once...",
                  "Per-language Mimi encoder unavailable or incomplete for german_24l; falling back to the shared "
                  "encoder + reprojection."}));
}

TEST_F(PocketTtsResourceDownloaderTest, PackMimiEncoderCancellationAndLostConnection) {
    const PocketTtsLanguage french(PocketTtsLanguage::french24L);
    publishBundle("v2.1/french_24l/mimi_encoderv3.mlmodelc");
    std::stop_source stop;
    // The stop is requested before the call, so the result does not depend on timing.
    stop.request_stop();
    // Keeps whatever was thrown as an exception_ptr, the form isCancellation takes. The pointer
    // stays empty if nothing was thrown, and the ASSERT below then fails.
    const auto error = [&] {
        try {
            Downloader::ensurePackMimiEncoder(french, models, stop.get_token());
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    }();
    ASSERT_TRUE(error);
    // A cancellation has to reach the caller. Returned as std::nullopt, it would look like an
    // encoder that is not available.
    EXPECT_TRUE(RetryPolicy::isCancellation(error));

    ModelRegistry::setBaseURL("http://127.0.0.1:1");  // nothing listens there
    // A lost connection is treated the other way: no exception, but std::nullopt and an error
    // line, so the caller can go on with the shared encoder.
    EXPECT_EQ(Downloader::ensurePackMimiEncoder(french, models), std::nullopt);
    const auto errors = lines(Type::error);
    ASSERT_FALSE(errors.empty());
    // The middle of the line is the text of the network error, so just its start and end are
    // compared.
    EXPECT_TRUE(errors.back().starts_with("Failed to fetch per-language Mimi encoder for french_24l: "));
    EXPECT_TRUE(errors.back().ends_with(". Falling back to the shared encoder + reprojection."));
}

TEST_F(PocketTtsResourceDownloaderTest, Voices) {
    const PocketTtsLanguage english(PocketTtsLanguage::english);
    const fs::path root = cachedPack(english);
    hub.writeFile(repo, "v2.1/english/constants_bin/alba.safetensors", voiceBytes());

    // The "../" is dropped from the name: the file is asked for as alba.safetensors and lands
    // inside constants_bin, not above it.
    const auto voice = Downloader::ensureVoice("../alba", english, root);
    ASSERT_TRUE(voice.cacheSnapshot);
    // One snapshot layer for each of the 6 layers that voiceBytes wrote.
    EXPECT_EQ(voice.cacheSnapshot->layers.size(), 6u);
    EXPECT_TRUE(fs::exists(root / "constants_bin" / "alba.safetensors"));
    const auto info = lines(Type::info);
    EXPECT_EQ(info.at(0), "Downloading voice 'alba' for english from HuggingFace (alba.safetensors)...");
    // The size is divided as an integer and so rounded down: 5000 bytes would be logged as 4 KB.
    EXPECT_EQ(info.at(1), "Downloaded voice 'alba' (" + std::to_string(voiceBytes().size() / 1024) + " KB)");

    hub.clearRequests();
    // The plain name finds the file that "../alba" left behind, so both lead to the same cached
    // voice.
    EXPECT_EQ(Downloader::ensureVoice("alba", english, root), voice);
    EXPECT_TRUE(hub.requests().empty());

    const auto invalid = caught<PocketTTSError>([&] { Downloader::ensureVoice("--", english, root); });
    EXPECT_EQ(invalid.errorCase(), PocketTTSError::Case::processingFailed);
    // The message quotes the name as it was passed in.
    EXPECT_EQ(invalid.payload(), "Invalid voice name: --");

    // An unknown voice comes back as the download's own error with its status, not as a
    // PocketTTSError.
    const auto missing = caught<AssetDownloader::Error>([&] { Downloader::ensureVoice("nobody", english, root); });
    EXPECT_EQ(missing.statusCode(), 404);
    EXPECT_EQ(missing.assetDescription(), "nobody voice prompt (english)");
    // No file may remain, or a later call would find a cached voice that was never delivered.
    EXPECT_FALSE(fs::exists(root / "constants_bin" / "nobody.safetensors"));
}

// A voice body the loader rejects is never written; a cached file that does not load is fetched
// once more.
TEST_F(PocketTtsResourceDownloaderTest, VoicesThatDoNotLoad) {
    const PocketTtsLanguage english(PocketTtsLanguage::english);
    const fs::path root = cachedPack(english);
    hub.writeFile(repo, "v2.1/english/constants_bin/alba.safetensors", "not a voice");
    // The hub does deliver a body here, so it is the loader that rejects it. The type of the error
    // is all that is checked.
    caught<PocketTtsConstantsLoader::LoadError>([&] { Downloader::ensureVoice("alba", english, root); });
    EXPECT_FALSE(fs::exists(root / "constants_bin" / "alba.safetensors"));

    // The bad copy now lies on disk and the good one on the hub, the reverse of the case above.
    testsupport::writeFile(root / "constants_bin" / "alba.safetensors", "truncated");
    hub.writeFile(repo, "v2.1/english/constants_bin/alba.safetensors", voiceBytes());
    hub.clearRequests();
    EXPECT_TRUE(Downloader::ensureVoice("alba", english, root).cacheSnapshot);
    // The broken file costs one fetch, not an error for the caller and not repeated tries.
    EXPECT_EQ(requestsTo("alba.safetensors"), 1u);
    // The good voice has replaced the broken file on disk, so the repair lasts beyond this call.
    EXPECT_EQ(testsupport::readFile(root / "constants_bin" / "alba.safetensors"), voiceBytes());
}

}  // namespace
}  // namespace vocalith
