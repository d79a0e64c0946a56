/*
 * Drives the load-and-recover path of the model cache with a scripted loader and a fake hub, and
 * checks the result through three records: files on disk, requests to the hub, and log lines. A
 * typical test fills the cache, which also empties the request and log records, then damages files
 * or scripts failures, runs the recovery and compares. The loader's call counter persists within a
 * test, and offline mode is static state that tests switch on only after the cache has been
 * filled.
 */
#include <gtest/gtest.h>

#include "CacheHub.h"
#include "Vocalith/cache/CocoaError.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/cache/ModelHub.h"
#include "platform/ml/MLModelError.h"

using namespace vocalith;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
namespace fs = std::filesystem;

namespace {

// A set iterates in sorted order, which is the order in which the expected log messages name these
// files.
const std::set<std::string> requiredFiles{"ParadeeAcoustic.mlmodelc", "ParadeeText.mlmodelc", "vocab.json"};

class Recovery : public test::CacheHubTest {
protected:
    // Downloads a complete copy, then forgets the requests and log lines this caused, so later
    // checks see only what the tested call did. It needs the hub, so offline mode must still be
    // off.
    void fillCache() {
        ModelHub::download(Repo::paradeeFp32, models(), std::nullopt, {}, DownloadConfig{}, {});
        hub.clearRequests();
        log.sink().clear();
    }
    // Runs the recovery with a loader that throws the scripted errors in turn, then returns 42.
    int run(std::vector<std::exception_ptr> failures, const std::function<void(int)>& beforeFailing = {}) {
        // The failures are captured by value and everything else by reference, so the loader
        // advances the fixture's own counter. With one failure, call 0 throws and call 1 returns
        // 42; with none, the first call succeeds.
        return ModelHub::loadWithRecovery(Repo::paradeeFp32, models(), requiredFiles, std::nullopt, DownloadConfig{},
                                          {}, [&, failures] {
                                              const int call = loads++;
                                              if (call < static_cast<int>(failures.size())) {
                                                  // The hook receives the zero-based call index and
                                                  // runs just before the throw, so it can alter the
                                                  // cache as it stands at that attempt.
                                                  if (beforeFailing) beforeFailing(call);
                                                  std::rethrow_exception(failures[static_cast<std::size_t>(call)]);
                                              }
                                              return 42;
                                          });
    }
    // Needs the whole message and the entry type to match, whereas messagesStartingWith compares
    // only a prefix and ignores the type.
    bool logged(platform::log::Type type, const std::string& text) const {
        for (const auto& e : log.entries())
            if (e.type == type && e.message == text) return true;
        return false;
    }
    std::vector<std::string> messagesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& m : log.messages())
            if (m.rfind(prefix, 0) == 0) out.push_back(std::move(m));
        return out;
    }

    // Counts loader calls over the whole test and selects the next scripted failure. A test that
    // scripts failures for a second run must set it back to 0 first.
    int loads = 0;
};

// An error of the kind that makes an online recovery discard the cache and download it again.
std::exception_ptr corrupt() {
    return std::make_exception_ptr(platform::ml::MLModelError(platform::ml::MLModelErrorCode::io, "model is corrupt"));
}

}  // namespace

// Each row scripts one first failure and states whether the cache must survive it. Only the
// corrupt model while online leads to a rebuild; the same error offline, a timeout and a
// cancellation all leave the files in place.
TEST_F(Recovery, KeepsOrRebuildsTheCacheAsTheFirstFailureDemands) {
    using platform::log::Type;
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool offline;
        // True when the folder must be deleted and fetched again, followed by a second load.
        bool rebuilt;
        Type type;
        std::string line;
    } cases[] = {
        {"corrupt", corrupt(), false, true, Type::error, "First load failed: model is corrupt"},
        {"transient", std::make_exception_ptr(platform::Error(std::string(platform::domains::urlLoading), -1001,
                                                              "The request timed out.")),
         false, false, Type::error,
         "Load failed with transient network error; preserving model cache for resume. The request timed out."},
        {"cancelled", std::make_exception_ptr(platform::CancellationError()), false, false, Type::info,
         "Load cancelled; preserving model cache. " + platform::CancellationError().description()},
        {"offline", corrupt(), true, false, Type::error,
         "Offline mode: load failed and re-download blocked. model is corrupt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a fresh download, so the result of one row cannot carry over to
        // the next.
        fs::remove_all(models());
        fillCache();
        loads = 0;
        // Set after the fill, which has to reach the hub, and reset at the end of the row for the
        // next fill.
        ModelHub::offlineMode = c.offline;
        if (c.rebuilt) {
            // The value can only come from the second loader call, because the first one throws.
            EXPECT_EQ(run({c.error}), 42);
            EXPECT_EQ(loads, 2);
            EXPECT_TRUE(logged(Type::info, "Deleting cache and re-downloading\u2026"));
            EXPECT_TRUE(logged(Type::info, "Successfully deleted corrupted cache at " + folder().string()));
            EXPECT_GT(fileRequests(), 0u);
        } else {
            try {
                run({c.error});
                ADD_FAILURE() << "no error";
            } catch (...) {
                // Comparing exception pointers tests identity: the caller must receive the very
                // same exception object, not a copy or a wrapper with equal text.
                EXPECT_EQ(std::current_exception(), c.error) << "the error passes unchanged";
            }
            EXPECT_EQ(loads, 1);
            // No file was fetched and no deletion was announced, so the intact copy checked below
            // is the original one.
            EXPECT_EQ(fileRequests(), 0u);
            EXPECT_TRUE(messagesStartingWith("Deleting cache").empty());
        }
        // Warnings appear as error-type entries in the system log, info lines as info.
        EXPECT_FALSE(messagesStartingWith(c.line).empty()) << c.line;
        // Holds for both outcomes: a preserved cache is still whole, and a rebuilt one is whole
        // again.
        test::CacheHubTest::expectIntactCopy();
        ModelHub::offlineMode = false;
    }
}

// The script holds no failures, so the loader would return 42 if it were reached. The error and
// the zero load count together show that presence is checked before loading.
TEST_F(Recovery, OfflineWithABundleMissingRaisesModelMissingWithoutLoading) {
    fillCache();
    fs::remove_all(folder() / "ParadeeText.mlmodelc");
    ModelHub::offlineMode = true;
    auto error = catchError<DownloadError>([&] { run({}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::modelMissing);
    EXPECT_EQ(error->repo(), "paradee-8m-coreml/fp32");
    // Only the absent bundle is reported, not the full set of required files.
    EXPECT_EQ(error->missing(), (std::vector<std::string>{"ParadeeText.mlmodelc"}));
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(logged(platform::log::Type::error, "Offline mode: required models missing or incomplete at " +
                                                       folder().string() + ": [\"ParadeeText.mlmodelc\"]"));
    EXPECT_TRUE(hub.requests().empty());
}

// Two reasons to distrust a cache that still holds something under each required name: an
// unfinished transfer inside a bundle, and a pinned commit that the folder is not marked for. In
// both cases the download must happen before the first load.
TEST_F(Recovery, ABundleWithAPartialFileOrAnUnmarkedPinnedFolderIsDownloaded) {
    fillCache();
    // An interrupted transfer of the weights: the partial file without the finished one.
    fs::rename(folder() / "ParadeeText.mlmodelc/weights/weight.bin",
               folder() / "ParadeeText.mlmodelc/weights/weight.bin.partial");
    // The loader does not fail here, so the repair can only come from the check made before
    // loading.
    EXPECT_EQ(run({}), 42);
    EXPECT_FALSE(fs::exists(folder() / "ParadeeText.mlmodelc/weights/weight.bin.partial"));
    test::CacheHubTest::expectIntactCopy();
    EXPECT_FALSE(messagesStartingWith("Models missing or incomplete in cache at " + folder().string() +
                                      ": [\"ParadeeText.mlmodelc\"]")
                     .empty());

    pin();  // the same files, but no marker for the pinned commit
    log.sink().clear();
    // Without the marker no file counts as belonging to the pinned commit, so all three names are
    // reported although the first run left them complete.
    EXPECT_EQ(run({}), 42);
    EXPECT_FALSE(messagesStartingWith("Models missing or incomplete in cache at " + folder().string() +
                                      ": [\"ParadeeAcoustic.mlmodelc\", \"ParadeeText.mlmodelc\", \"vocab.json\"]")
                     .empty());
    // The download also has to leave the marker behind; otherwise the next load would find the
    // folder untrusted again.
    EXPECT_TRUE(DownloadUtils::isCacheTrusted(folder(), test::pinned));
}

// When loading fails even after a rebuild, file sizes are compared with the published ones to tell
// a truncated cache from an intact one that will not load. The first run covers the truncated
// outcome, the second the intact one.
TEST_F(Recovery, ASecondFailureIsDiagnosedAgainstTheHubsSizes) {
    fillCache();
    // The loader leaves a short vocabulary behind before it fails the second time.
    auto error = catchError<platform::ml::MLModelError>([&] {
        run({corrupt(), std::make_exception_ptr(platform::ml::MLModelError(platform::ml::MLModelErrorCode::generic,
                                                                           "still broken"))},
            [&](int call) {
                // Call 1 is the attempt after the rebuild. Damage done at call 0 would be deleted
                // with the old cache and never reach the diagnosis.
                if (call == 1) {
                    test::writeLocal(folder() / "ParadeeText.mlmodelc/weights/weight.bin", std::string(1000, 'w'));
                    // Two bytes replace the full manifest. The message lists this file first
                    // although it is written second.
                    test::writeLocal(folder() / "ParadeeAcoustic.mlmodelc/model.json", "{}");
                }
            });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "still broken");  // the second error, not the first
    const auto manifest = std::to_string(test::standInManifest().size());
    EXPECT_TRUE(logged(platform::log::Type::error,
                       "Load still failing and 2 paradee-8m-coreml/fp32 file(s) are smaller than their published "
                       "HuggingFace size \u2014 the cache is truncated; clear it (ModelHub.clearCache) and "
                       "re-download: ParadeeAcoustic.mlmodelc/model.json (2/" + manifest +
                           " bytes), ParadeeText.mlmodelc/weights/weight.bin (1000/3000 bytes)"));

    log.sink().clear();
    // Without the reset the next call would have index 2, past both scripted failures, and the
    // loader would return 42 instead of throwing.
    loads = 0;
    // The failure at call 0 triggers a rebuild, which replaces the files shortened above, so all
    // sizes match by the time of the second failure.
    EXPECT_THROW(run({corrupt(), corrupt()}), platform::ml::MLModelError);
    // Listed: 2 + 2 bundle files and the weights; the root vocabulary lies outside the sub-path.
    EXPECT_TRUE(logged(platform::log::Type::error,
                       "Load still failing but all 5 required paradee-8m-coreml/fp32 files match their published "
                       "HuggingFace sizes \u2014 the download is intact and re-downloading cannot fix this. The model "
                       "likely cannot run on this hardware/OS; try a different precision or variant."));
}

TEST_F(Recovery, AFailedSecondDownloadEndsTheRecovery) {
    fillCache();
    // The answer is injected only after the fill, so the first download succeeds and the one made
    // by the recovery fails.
    hub.inject("/api/models/.*", Fault::withStatus(404, R"({"error":"Repository not found"})"), 100);
    EXPECT_ANY_THROW(run({corrupt()}));
    // The loader is not tried again once the second download has failed.
    EXPECT_EQ(loads, 1);
}

// Uses the real model loader in place of the scripted one, in three stages on one cache: an
// offline load with progress, an online rebuild of a damaged bundle, and an offline load with a
// bundle missing.
TEST_F(Recovery, LoadModelsReportsCompilingAndRebuildsACorruptModel) {
    fillCache();
    ModelHub::offlineMode = true;
    std::vector<DownloadProgress> reports;
    // Deliberately not in alphabetical order, so the reports below show that models are compiled
    // in the order requested.
    const std::vector<std::string> names{"ParadeeText.mlmodelc", "ParadeeAcoustic.mlmodelc"};
    auto models1 = ModelHub::loadModels(Repo::paradeeFp32, names, models(), platform::ml::MLComputeUnits::cpuOnly,
                                        std::nullopt, DownloadConfig{},
                                        [&](const DownloadProgress& p) { reports.push_back(p); });
    EXPECT_EQ(models1.size(), 2u);
    // Downloading accounts for the first half of the progress, and compiling shares out the rest:
    // with two models they start at 0.5 and 0.75. The final 1.0 carries an empty name because no
    // model is left to compile.
    EXPECT_EQ(reports, (std::vector<DownloadProgress>{{0.5, DownloadPhase::downloading(0, 0)},
                                                      {0.5, DownloadPhase::compiling("ParadeeText.mlmodelc")},
                                                      {0.75, DownloadPhase::compiling("ParadeeAcoustic.mlmodelc")},
                                                      {1.0, DownloadPhase::compiling("")}}));
    EXPECT_EQ(messagesStartingWith("Compiled model ParadeeText.mlmodelc in ").size(), 1u);
    EXPECT_TRUE(hub.requests().empty());

    // Online, a damaged manifest is cured by one rebuild of the folder.
    ModelHub::offlineMode = false;
    // The file exists but cannot be parsed, so the fault shows only when the model is loaded, not
    // in a check for missing files.
    test::writeLocal(folder() / "ParadeeText.mlmodelc/model.json", "{not json");
    auto models2 = ModelHub::loadModels(Repo::paradeeFp32, names, models(), platform::ml::MLComputeUnits::cpuOnly,
                                        std::nullopt, DownloadConfig{}, {});
    EXPECT_EQ(models2.size(), 2u);
    // The log has not been cleared since the fill, so this also confirms that the offline load
    // above had no failure.
    EXPECT_EQ(messagesStartingWith("First load failed: ").size(), 1u);
    test::CacheHubTest::expectIntactCopy();

    // A missing model, offline: the error names it.
    ModelHub::offlineMode = true;
    fs::remove_all(folder() / "ParadeeAcoustic.mlmodelc");
    auto error = catchError<DownloadError>([&] {
        ModelHub::loadModels(Repo::paradeeFp32, names, models(), platform::ml::MLComputeUnits::cpuOnly, std::nullopt,
                             DownloadConfig{}, {});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->missing(), (std::vector<std::string>{"ParadeeAcoustic.mlmodelc"}));
    EXPECT_FALSE(messagesStartingWith("Offline mode: required models missing at " + folder().string() +
                                      ": [\"ParadeeAcoustic.mlmodelc\"]")
                     .empty());
}

// Covers clearing one repository's folder and clearing everything. The first stays silent even
// when there is nothing to delete, while the second logs a line on each call.
TEST_F(Recovery, ClearingCaches) {
    fillCache();
    ModelHub::clearCache(Repo::paradeeFp32, models());
    EXPECT_FALSE(fs::exists(folder()));
    ModelHub::clearCache(Repo::paradeeFp32, models());  // nothing there: silent
    EXPECT_TRUE(log.entries().empty());

    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    // Both variables must be set, since the paths below are built from them and a null pointer
    // cannot form a path.
    ASSERT_TRUE(cache && data);
    test::writeLocal(fs::path(cache) / "vocalith/kokoro/voice.bin", "v");
    test::writeLocal(fs::path(data) / "Vocalith/Models/x/y.bin", "m");
    // A neighbour of the Models folder that must survive: under the data directory only Models
    // goes, while under the cache directory the whole vocalith folder does.
    test::writeLocal(fs::path(data) / "Vocalith/keep.txt", "k");
    ModelHub::clearAllCaches();
    EXPECT_FALSE(fs::exists(fs::path(cache) / "vocalith"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "Vocalith/Models"));
    EXPECT_TRUE(fs::exists(fs::path(data) / "Vocalith/keep.txt"));
    ModelHub::clearAllCaches();
    // The second call found nothing to remove but still logs, hence two lines.
    EXPECT_EQ(messagesStartingWith("All model caches cleared").size(), 2u);
}
