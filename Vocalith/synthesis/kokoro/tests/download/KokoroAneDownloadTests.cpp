// The Kokoro resource downloads, voice packs and the stage-bundle migration against the fake hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneModelCacheMigration.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroHubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"

namespace vocalith::test {
namespace {

namespace fs = std::filesystem;
using Downloader = KokoroAneResourceDownloader;
using Migration = KokoroAneModelCacheMigrationCoordinator;

// Ascending order matters here: allStageNames() joins the names as they stand, and the tests
// compare the result with whole log lines and error texts, so an entry out of place would fail
// them although the migration did its work.
const std::vector<std::string> stageBundles{
    "KokoroAlbert.mlmodelc",     "KokoroAlignment.mlmodelc", "KokoroNoise_v2.mlmodelc", "KokoroPostAlbert.mlmodelc",
    "KokoroProsody_v2.mlmodelc", "KokoroTail_v2.mlmodelc",   "KokoroVocoder.mlmodelc"};  // ascending

// The separator is empty while s is still empty, so the list starts with "KokoroAlbert.mlmodelc"
// and has ", " only between names, as the expected messages do.
std::string allStageNames() {
    std::string s;
    for (const auto& b : stageBundles) s += (s.empty() ? "" : ", ") + b;
    return s;
}

class KokoroDownload : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared session outlives each hub
    }
    // The files to be served are laid out under "scratch", apart from models(), so nothing
    // prepared for the hub can be taken for a cached download.
    KokoroHub layOut(KokoroHubOptions options = {}) { return layOutKokoroHub(hub, dir / "scratch", options); }
    fs::path models() const { return dir / "models"; }
    // This one folder serves English, Spanish and French; Mandarin and Japanese have the siblings
    // "ANE-zh" and "ANE-ja".
    fs::path ane() const { return models() / "kokoro-82m-coreml" / "ANE"; }
    std::vector<std::string> lines(const std::string& category) const { return log.messages(category); }
    // Compares whole messages, not parts of them, so a changed size, path or variant name in a log
    // line makes the check fail.
    bool logged(const std::string& category, const std::string& text) const {
        const auto all = lines(category);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // True only when none of the seven bundles lacks the flexible-shape information; one stale
    // bundle is enough to make the folder not current.
    static bool current(const fs::path& repo) {
        return std::none_of(stageBundles.begin(), stageBundles.end(),
                            [&](const auto& b) { return Migration::lacksFlexibleShapeInformation(b, repo); });
    }
    // Looks at the direct children of the folder only, which is where a backup lies: it is the
    // bundle's name with the suffix appended. The folder must exist, since the directory iterator
    // throws otherwise.
    static bool anyBackup(const fs::path& repo) {
        for (const auto& e : fs::directory_iterator(repo))
            if (e.path().filename().string().ends_with(Migration::backupSuffix)) return true;
        return false;
    }
};

// All variants use one models root, so the loop also shows that their folders do not disturb each
// other. The English round fills the cache on which the Spanish and French checks below rely.
TEST_F(KokoroDownload, ModelsAreFetchedOnceIntoTheVariantsFolder) {
    layOut();
    struct Case {
        KokoroAneVariant variant;
        std::string folder;
        std::string voice;
    };
    // The default voice lies beside the bundles for English but in "voices/" for the other two,
    // hence a path relative to the variant's folder and not just a name.
    for (const Case& c : {Case{KokoroAneVariant::english, "ANE", "af_heart.bin"},
                          Case{KokoroAneVariant::mandarin, "ANE-zh", "voices/zf_001.bin"},
                          Case{KokoroAneVariant::japanese, "ANE-ja", "voices/jf_alpha.bin"}}) {
        SCOPED_TRACE(c.folder);
        const fs::path repo = Downloader::ensureModels(c.variant, models());
        EXPECT_EQ(repo, models() / "kokoro-82m-coreml" / c.folder);
        for (const auto& b : stageBundles) EXPECT_TRUE(fs::exists(repo / b / "model.mil")) << b;
        EXPECT_TRUE(fs::exists(repo / "vocab.json"));
        // A complete pack has exactly this size, 510 KB (522240 / 1024). VoicePacks below shows
        // that a file of another size does not count as present.
        EXPECT_EQ(fs::file_size(repo / c.voice), 522240u);
    }
    EXPECT_TRUE(fs::exists(models() / "kokoro-82m-coreml/ANE-zh/g2pw/g2pw.mlmodelc"));
    // Spanish and French share the English folder, and a complete current cache needs no request.
    hub.clearRequests();
    // The request record was emptied just before, so any request found after these two calls would
    // be theirs and not left over from the downloads above.
    EXPECT_EQ(Downloader::ensureModels(KokoroAneVariant::spanish, models()), ane());
    EXPECT_EQ(Downloader::ensureModels(KokoroAneVariant::french, models()), ane());
    EXPECT_TRUE(hub.requests().empty());
    // The message names the variant that was asked for, french, while the path is the shared
    // English folder.
    EXPECT_TRUE(logged("KokoroAneResourceDownloader", "Kokoro models (french) found in cache at " + ane().string()));
}

// A download that cannot complete the required set is a failure, never a folder that later
// fails as "not loaded". (The repository download checks its own set too, so this is the error
// that reaches the caller; the downloader's own check names what is missing should it ever pass.)
TEST_F(KokoroDownload, ADownloadWithoutARequiredFileFails) {
    layOut({.englishBinaryVoices = {}});  // the hub lacks "ANE/af_heart.bin"
    const auto error = catchError<platform::Error>([&] { Downloader::ensureModels(KokoroAneVariant::english, models()); });
    ASSERT_TRUE(error);
    // The missing file is named relative to the variant's folder, without the "ANE/" it has on the
    // hub.
    EXPECT_EQ(error->description(), "Model file not found: af_heart.bin");
}

// The first call fills the cache, the marking then turns the bundles into legacy ones, and the
// second call has to notice this by itself, although every folder it needs is there.
TEST_F(KokoroDownload, LegacyBundlesAreReplacedAndTheirBackupsDeleted) {
    layOut();
    Downloader::ensureModels(KokoroAneVariant::english, models());
    markKokoroBundles(ane(), false);
    // Without a program file, a bundle the model layer could not load is stale too.
    fs::remove(ane() / "KokoroVocoder.mlmodelc" / "model.mil");
    // Both files have to go. With coremldata.bin still in place the bundle would count as complete
    // and current, as the next test shows, and the vocoder would not be stale for this second
    // reason.
    fs::remove(ane() / "KokoroVocoder.mlmodelc" / "coremldata.bin");
    Downloader::ensureModels(KokoroAneVariant::english, models());
    EXPECT_TRUE(current(ane()));
    EXPECT_FALSE(anyBackup(ane()));
    // The whole list is compared, so the migration must run once, name all seven bundles in one
    // warning and log nothing else under this category.
    EXPECT_EQ(lines("KokoroAneModelCacheMigration"),
              (std::vector<std::string>{
                  "Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: " + allStageNames(),
                  "Kokoro ANE flexible-shape cache migration completed"}));
}

// Bundles in the form the model layer loads carry no program file: complete, they are current, and
// a cache of them loads with the hub gone.
TEST_F(KokoroDownload, CompleteBundlesWithoutAProgramFileAreKept) {
    layOut();
    Downloader::ensureModels(KokoroAneVariant::english, models());
    // Only the program file is removed. The coremldata.bin that stays is what separates these
    // bundles from the stale vocoder in the test above.
    for (const auto& b : stageBundles) fs::remove(ane() / b / "model.mil");
    hub.clearRequests();
    // With every request answered by a 503, a needless download would fail loudly instead of
    // quietly putting back the same files.
    hub.inject(".*", testkit::Fault::withStatus(503), 1000);
    EXPECT_EQ(Downloader::ensureModels(KokoroAneVariant::english, models()), ane());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(lines("KokoroAneModelCacheMigration").empty());
    for (const auto& b : stageBundles) {
        // The data file still being there shows that the bundle was left alone, neither moved to a
        // backup nor emptied.
        EXPECT_TRUE(fs::exists(ane() / b / "coremldata.bin")) << b;
        EXPECT_FALSE(Migration::lacksFlexibleShapeInformation(b, ane())) << b;
    }
}

TEST_F(KokoroDownload, AFailedMigrationPutsEveryBundleBack) {
    layOut({.legacyBundles = true});
    // This call succeeds although the hub serves legacy bundles: an empty cache has nothing to
    // migrate, so the marker is not asked for. Only the next call finds stage bundles and starts a
    // migration.
    Downloader::ensureModels(KokoroAneVariant::english, models());  // legacy bundles in the cache
    // Kept so that the roll-back can be checked by content and not only by the presence of a file.
    const std::string before = testsupport::readFile(ane() / "KokoroAlbert.mlmodelc" / "model.mil");

    // The hub still serves legacy bundles: the replacements lack the marker.
    auto error = catchError<KokoroAneError>([&] { Downloader::ensureModels(KokoroAneVariant::english, models()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(),
              "KokoroAne download failed: Replacement bundles still lack FlexibleShapeInformation: " + allStageNames());
    // The rejected replacements had already been downloaded when the marker was found missing, so
    // the roll-back must clear them away before the old bundles can take their places again.
    EXPECT_EQ(testsupport::readFile(ane() / "KokoroAlbert.mlmodelc" / "model.mil"), before);
    EXPECT_FALSE(anyBackup(ane()));

    // A failing download: the same.
    hub.inject(".*/api/models/.*", testkit::Fault::withStatus(404), 10);
    // The request for the listing is refused here, so the migration fails before it has any
    // replacement. The kind of error is left open; what counts is the state of the folder
    // afterwards.
    EXPECT_ANY_THROW(Downloader::ensureModels(KokoroAneVariant::english, models()));
    for (const auto& b : stageBundles) EXPECT_TRUE(fs::exists(ane() / b / "model.mil")) << b;
    EXPECT_FALSE(anyBackup(ane()));
}

TEST_F(KokoroDownload, RecoveryDeletesBackupsOfCurrentBundlesAndRestoresTheOthers) {
    // No hub layout and no download: the test builds the folder by hand, because a crash in the
    // middle of a migration is a state that a normal call does not leave behind.
    fs::create_directories(ane());
    markKokoroBundles(ane(), true);
    const fs::path albert = ane() / "KokoroAlbert.mlmodelc", noise = ane() / "KokoroNoise_v2.mlmodelc";
    // A crash after the download: a backup beside the current bundle.
    testsupport::writeFile(ane() / ("KokoroAlbert.mlmodelc" + std::string(Migration::backupSuffix)) / "model.mil",
                           kokoroModelMil(false));
    // A crash before it: the backup alone (and a stale leftover where the bundle was).
    fs::remove_all(noise);
    // The bundle itself is gone, so this text can come back under the bundle's name only if the
    // backup is moved there.
    testsupport::writeFile(ane() / ("KokoroNoise_v2.mlmodelc" + std::string(Migration::backupSuffix)) / "model.mil",
                           kokoroModelMil(true));
    // Recovery is called directly, with the names it has to look after, so the result does not
    // depend on a migration running after it.
    Migration::shared().recoverInterruptedMigration(ane(), {stageBundles.begin(), stageBundles.end()});
    EXPECT_FALSE(anyBackup(ane()));
    EXPECT_EQ(testsupport::readFile(albert / "model.mil"), kokoroModelMil(true));
    EXPECT_EQ(testsupport::readFile(noise / "model.mil"), kokoroModelMil(true));
    // Only the restored bundle is reported. Deleting the backup that lay beside the current
    // KokoroAlbert bundle leaves no message.
    EXPECT_EQ(lines("KokoroAneModelCacheMigration"),
              std::vector<std::string>{"Recovered interrupted Kokoro ANE cache migration for KokoroNoise_v2.mlmodelc"});
}

// The folder exists but is empty, which is the state before a first download. The migration must
// leave that download to its caller: no request and no message.
TEST_F(KokoroDownload, ACacheWithoutStageBundlesIsNotMigrated) {
    fs::create_directories(ane());
    Migration::shared().migrateIfNeeded(Repo::kokoroAne, models(), ane());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(lines("KokoroAneModelCacheMigration").empty());
}

// Two migrations of one folder: the first waits in its download (its listing held back) while a
// second one starts. The second must wait for the first; otherwise it restores the first's
// backups, moves them again, and the first's roll-back takes them back, so that the second's
// roll-back finds its bundle replaced by nothing.
TEST_F(KokoroDownload, ASecondMigrationWaitsForTheFirst) {
    // The cache has to be complete first and legacy afterwards, so that both migrations find
    // something to replace.
    layOut();
    Downloader::ensureModels(KokoroAneVariant::english, models());
    markKokoroBundles(ane(), false);

    // The pair serves as a timed pause. Nothing in this test notifies it, so the condition is
    // looked at on entry and again when the time is up, and a passing run spends about two seconds
    // here.
    std::mutex mutex;
    std::condition_variable changed;
    bool secondReachedItsDownload = false;
    // Declared outside the callback because the thread outlives it: the second migration can only
    // go on once the first, and with it the callback, has ended.
    std::jthread second;
    // The listing phase may be reported more than once, but the second migration must be started
    // only once.
    bool started = false;
    auto firstProgress = [&](const DownloadProgress& p) {
        if (started || p.phase.kind != DownloadPhase::Kind::listing) return;
        started = true;
        second = std::jthread([&] {
            // An exception that leaves a thread's function ends the process. Whether the second
            // migration succeeded is judged from the folder at the end of the test.
            try {
                Migration::shared().migrateIfNeeded(
                    Repo::kokoroAne, models(), ane(), [&](const DownloadProgress&) {}, {});
            } catch (const std::exception&) {
            }
        });
        // Without the lock the second reaches its own download (logging its warning) at once.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(2), [&] {
            const auto all = log.messages("KokoroAneModelCacheMigration");
            // The first migration has logged its own "Replacing" line before its download, so one
            // such line is expected and only a second one shows that the other migration got
            // through.
            secondReachedItsDownload =
                std::count_if(all.begin(), all.end(), [](const auto& m) { return m.starts_with("Replacing"); }) > 1;
            return secondReachedItsDownload;
        });
        // The fault holds for a single request and is set while the second migration is still
        // waiting. The first uses it up and rolls back; the second then finds a working hub.
        hub.inject(".*/api/models/.*", testkit::Fault::withStatus(404), 1);  // the first's listing fails
    };
    EXPECT_ANY_THROW(Migration::shared().migrateIfNeeded(Repo::kokoroAne, models(), ane(), firstProgress));
    // The folder may only be examined after the second migration has ended. If the listing phase
    // had never been reported there would be no thread, and join() would throw.
    second.join();
    EXPECT_FALSE(secondReachedItsDownload);
    for (const auto& b : stageBundles) EXPECT_TRUE(fs::exists(ane() / b / "model.mil")) << b;
    // The first migration restored legacy bundles, so current ones here prove that the second ran
    // its full course after the lock was free.
    EXPECT_TRUE(current(ane()));
    EXPECT_FALSE(anyBackup(ane()));
}

TEST_F(KokoroDownload, VoicePacks) {
    KokoroHubOptions options;
    // The content of zf_xiaoni is served under the made-up name zf001, so the later comparison
    // shows that the pack came from exactly this path.
    options.files["ANE-zh/voices/zf001.bin"] = kokoroRealVoiceFolder() / "zf_xiaoni.bin";
    layOut(options);
    const std::string heart = kokoroRealVoice("af_heart");
    const fs::path zh = models() / "kokoro-82m-coreml" / "ANE-zh", ja = models() / "kokoro-82m-coreml" / "ANE-ja";

    // Present at full size: no request, not read.
    testsupport::writeFile(ane() / "af_heart.bin", std::string(522240, '\0'));
    EXPECT_EQ(Downloader::ensureVoicePack("af_heart", ane(), KokoroAneVariant::english), ane() / "af_heart.bin");
    EXPECT_TRUE(hub.requests().empty());
    // Damaged (any other size): fetched again.
    testsupport::writeFile(ane() / "af_bella.bin", "damaged");
    EXPECT_EQ(Downloader::ensureVoicePack("af_bella", ane(), KokoroAneVariant::english), ane() / "af_bella.bin");
    EXPECT_EQ(testsupport::readFile(ane() / "af_bella.bin"), kokoroRealVoice("af_bella"));
    // Characters other than letters, numbers and "_" are dropped.
    EXPECT_EQ(Downloader::ensureVoicePack("zf 001", zh, KokoroAneVariant::mandarin), zh / "voices" / "zf001.bin");
    EXPECT_EQ(testsupport::readFile(zh / "voices" / "zf001.bin"), kokoroRealVoice("zf_xiaoni"));
    // Dropping the dots and the slash turns "../af_bella" into "af_bella", so the name cannot lead
    // out of the folder and resolves to the pack fetched above.
    EXPECT_EQ(Downloader::ensureVoicePack("../af_bella", ane(), KokoroAneVariant::english), ane() / "af_bella.bin");
    // The JSON form, converted, for the "ANE" variants.
    EXPECT_EQ(Downloader::ensureVoicePack("af_sky", ane(), KokoroAneVariant::english), ane() / "af_sky.bin");
    EXPECT_EQ(testsupport::readFile(ane() / "af_sky.bin"), kokoroRealVoice("af_sky"));
    // Sizes in the message are whole kilobytes, rounded down by the integer division; the 510 KB
    // are the 522240 bytes of the converted pack.
    EXPECT_TRUE(logged("KokoroAneResourceDownloader",
                       "Converted voice pack 'af_sky' from voices/af_sky.json (" +
                           std::to_string(kokoroVoiceJsonRows(kokoroRealVoice("af_sky")).size() / 1024) +
                           " KB \u2192 510 KB)"));

    struct Failure {
        std::string name;
        KokoroAneVariant variant;
        std::string hubBinary;  // served for the binary path when not empty
        std::string expected;
    };
    const auto known = [](KokoroAneVariant v) {
        std::string s;
        for (const auto& n : v.knownVoices()) s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    // One byte short of a full pack, the closest a truncated answer can come to being accepted.
    const std::string shortPack = heart.substr(0, 522239);
    // "!!!" has no permitted character left and is refused as a name. The others are valid names
    // without a usable pack, and "j.f-none!" shows that the error quotes the name as it was asked
    // for, not the cleaned form.
    for (const Failure& f : std::vector<Failure>{
             {"!!!", KokoroAneVariant::english, "", "KokoroAne download failed: Invalid voice name: !!!"},
             {"ef_nobody", KokoroAneVariant::spanish, "",
              "KokoroAne voice 'ef_nobody' is not available for the spanish variant. Available: " +
                  known(KokoroAneVariant::spanish)},
             {"jf_short", KokoroAneVariant::japanese, shortPack,
              "KokoroAne voice 'jf_short' is not available for the japanese variant. Available: " +
                  known(KokoroAneVariant::japanese)},
             {"j.f-none!", KokoroAneVariant::japanese, "",
              "KokoroAne voice 'j.f-none!' is not available for the japanese variant. Available: " +
                  known(KokoroAneVariant::japanese)}}) {
        SCOPED_TRACE(f.name);
        if (!f.hubBinary.empty()) hub.writeFile(kokoroHubRepo, "ANE-ja/voices/" + f.name + ".bin", f.hubBinary);
        // Spanish has no folder of its own, so every case that is not Japanese looks in the
        // English one.
        const fs::path repo = f.variant == KokoroAneVariant::japanese ? ja : ane();
        const auto error = catchError<KokoroAneError>([&] { Downloader::ensureVoicePack(f.name, repo, f.variant); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(), f.expected);
    }
    // A short binary answer for English goes on to the JSON form.
    hub.writeFile(kokoroHubRepo, "ANE/af_sky.bin", shortPack);
    // The full-size pack converted earlier would be accepted without a request, and the short
    // answer would never be met.
    fs::remove(ane() / "af_sky.bin");
    Downloader::ensureVoicePack("af_sky", ane(), KokoroAneVariant::english);
    EXPECT_EQ(testsupport::readFile(ane() / "af_sky.bin"), kokoroRealVoice("af_sky"));
}

TEST_F(KokoroDownload, ALexiconNameMustBeOnePlainFileName) {
    hub.writeFile(kokoroHubRepo, "fr_lexicon_cache.json", "{\"lower\":{}}");
    const fs::path k = models() / "kokoro";
    // The lexicon goes into "kokoro" directly under the models root, outside the repository folder
    // that holds the variants.
    EXPECT_EQ(Downloader::ensureLexiconCache("fr_lexicon_cache.json", models()), k / "fr_lexicon_cache.json");
    for (const std::string& name : std::vector<std::string>{"../x", "", ".", "..", "a/b", "a\\b", "a\nb"}) {
        SCOPED_TRACE(name);
        const auto error = catchError<KokoroAneError>([&] { Downloader::ensureLexiconCache(name, models()); });
        ASSERT_TRUE(error);
        // The refused name is appended unchanged, line break included.
        EXPECT_EQ(error->errorDescription(), "KokoroAne download failed: Invalid lexicon cache name: " + name);
    }
    // Joined to the "kokoro" folder, "../x" would have ended up exactly here.
    EXPECT_FALSE(fs::exists(models() / "x"));
}

TEST_F(KokoroDownload, FrontEndAssets) {
    const fs::path zh = models() / "kokoro-82m-coreml" / "ANE-zh";
    hub.writeFile(kokoroHubRepo, "ANE-zh/assets/pinyin_single.bin", "single");
    hub.writeFile(kokoroHubRepo, "ANE-zh/assets/jieba_hmm_start.bin", "start");
    // The phrase table exists only in the cache and the other one only on the hub, so success
    // needs both sources.
    testsupport::writeFile(zh / "g2p" / "pinyin_phrases.bin", "phrases");
    // Only the missing table is fetched.
    EXPECT_EQ(Downloader::ensureMandarinG2P(zh, [](const DownloadProgress&) { FAIL(); }), zh / "g2p");
    EXPECT_EQ(hub.requests().size(), 1u);
    EXPECT_EQ(testsupport::readFile(zh / "g2p" / "pinyin_single.bin"), "single");
    // The file "single" has 6 bytes, and 6 / 1024 in whole numbers gives the 0 KB.
    EXPECT_TRUE(logged("KokoroAneResourceDownloader", "Cached pinyin_single.bin (0 KB)"));
    // A jieba table answered 404: no folder, the one before it stays.
    EXPECT_FALSE(Downloader::ensureMandarinJiebaHmm(zh));
    // The tables are fetched one after the other, and a failure does not undo what came before it;
    // a later call can find this one in place.
    EXPECT_TRUE(fs::exists(zh / "g2p" / "jieba_hmm_start.bin"));
    EXPECT_TRUE(logged("KokoroAneResourceDownloader",
                       "Jieba HMM asset 'jieba_hmm_trans.bin' unavailable (Unexpected response (status 404) while "
                       "downloading jieba HMM asset jieba_hmm_trans.bin); HMM segmentation disabled."));
    // g2pW files present but no bundle.
    testsupport::writeFile(zh / "g2pw" / "vocab.txt", "[PAD]\n");
    testsupport::writeFile(zh / "g2pw" / "POLYPHONIC_CHARS.txt", "\u884c\thang2\n");
    EXPECT_FALSE(Downloader::ensureMandarinG2pw(zh));
    EXPECT_TRUE(logged("KokoroAneResourceDownloader", "g2pW CoreML bundle missing at " +
                                                          (zh / "g2pw" / "g2pw.mlmodelc").string() +
                                                          " \u2014 Mandarin G2P will run dict-only"));
    // An unwritable models root: no English lexicon, no error.
    testsupport::writeFile(dir / "file", "x");
    // Below a regular file no folder can be created, which makes the root unwritable whatever
    // rights the test runs with.
    EXPECT_FALSE(Downloader::ensureEnglishLexicon(dir / "file"));
    const auto warnings = lines("KokoroAneResourceDownloader");
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const auto& m) {
        return m.starts_with("English lexicon cache unavailable (") &&
               m.ends_with(") \u2014 falling back to BART G2P only");
    }));
}

TEST_F(KokoroDownload, ADamagedJapaneseAssetIsFetchedAgainInTheSameCall) {
    // Real dictionary files are needed, because the assets are checked after the download and
    // made-up contents would be rejected.
    for (const std::string asset : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
        hub.writeFile(kokoroHubRepo, "ANE-ja/assets/" + asset, testsupport::readFile(fs::path(G2P_JA_IPADIC_DIR) / asset));
    hub.writeFile(kokoroHubRepo, "ANE-ja/assets/ja_words.txt", "\u4eca\u65e5\n");
    const fs::path ja = models() / "kokoro-82m-coreml" / "ANE-ja";
    EXPECT_EQ(Downloader::ensureJapaneseG2P(ja), ja / "g2p");
    // One request for each of the four dictionary files and one for the word list.
    EXPECT_EQ(hub.requests().size(), 5u);
    hub.clearRequests();
    testsupport::writeFile(ja / "g2p" / "matrix.bin", "damaged");
    Downloader::ensureJapaneseG2P(ja);
    // An ASSERT, since the next line reads the first element. The single request also shows that
    // the four intact assets were accepted from the cache.
    ASSERT_EQ(hub.requests().size(), 1u);
    EXPECT_TRUE(hub.requests()[0].path.ends_with("ANE-ja/assets/matrix.bin"));
    EXPECT_EQ(testsupport::readFile(ja / "g2p" / "matrix.bin"),
              testsupport::readFile(fs::path(G2P_JA_IPADIC_DIR) / "matrix.bin"));
    const auto all = lines("KokoroAneResourceDownloader");
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& m) {
        return m.starts_with("Cached Japanese G2P asset 'matrix.bin' rejected (") && m.ends_with("); re-downloading");
    }));
}

// A pinned Japanese asset is checked before it takes its place; empty slots check nothing.
TEST_F(KokoroDownload, JapaneseAssetsMeetTheirPins) {
    const std::string words = "\u4eca\u65e5\n";
    for (const std::string asset : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
        hub.writeFile(kokoroHubRepo, "ANE-ja/assets/" + asset, testsupport::readFile(fs::path(G2P_JA_IPADIC_DIR) / asset));
    hub.writeFile(kokoroHubRepo, "ANE-ja/assets/ja_words.txt", words);
    const fs::path ja = models() / "kokoro-82m-coreml" / "ANE-ja";
    for (const auto& [name, pin] : Downloader::japaneseG2PPins()) {
        EXPECT_EQ(pin.bytes, 0) << name;
        EXPECT_TRUE(pin.sha256.empty()) << name;
    }
    struct Case {
        Downloader::Pin pin;
        std::string error;  // empty: the file is taken
    };
    // The text has 7 bytes, two characters of three bytes and a line break, so the second case
    // pins it to 8. The third leaves the size at 0, which is not checked, and so reaches the hash
    // comparison.
    const Case cases[] = {
        {{std::int64_t(words.size()), testkit::FakeHub::sha256Hex(words)}, ""},
        {{std::int64_t(words.size()) + 1, ""},
         "KokoroAne download failed: Japanese G2P asset ja_words.txt is not the 8 bytes it is pinned to"},
        {{0, std::string(64, '0')},
         "KokoroAne download failed: Japanese G2P asset ja_words.txt does not have the SHA-256 it is pinned to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Makes each case fetch the word list anew. In the first round there is nothing to remove,
        // which fs::remove reports by its result and not by an error.
        fs::remove(ja / "g2p" / "ja_words.txt");
        // A copy with one pin replaced: the other assets keep their unpinned slots and cannot
        // cause the expected error.
        auto pins = Downloader::japaneseG2PPins();
        pins["ja_words.txt"] = c.pin;
        const auto error = catchError<KokoroAneError>([&] { Downloader::ensureJapaneseG2P(ja, pins); });
        if (c.error.empty()) {
            EXPECT_FALSE(error);
            EXPECT_EQ(testsupport::readFile(ja / "g2p" / "ja_words.txt"), words);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorDescription(), c.error);
            EXPECT_FALSE(fs::exists(ja / "g2p" / "ja_words.txt"));
            // The four dictionary files and nothing else: a rejected download must not leave a
            // partial or temporary file behind either.
            EXPECT_EQ(std::distance(fs::directory_iterator(ja / "g2p"), fs::directory_iterator()), 4);
        }
    }
}

}  // namespace
}  // namespace vocalith::test
