/*
 * Runs whole downloads through ModelHub against a local fake hub and checks the files on disk
 * together with the requests the hub received. The request counts matter as much as the bytes:
 * they show that verified files are not fetched again and that skipped ones are never asked for.
 * Some tests inject faults (damaged content, a cut transfer, a slow body or a silent peer), and
 * others cover the folder lock between threads and open files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "CacheHub.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/cache/ModelHub.h"

using namespace vocalith;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
namespace fs = std::filesystem;

namespace {

// Reduces a repository download to one call with no variant, no extra names and the default
// configuration, so the tests differ only in the state of hub and disk.
class RepoDownload : public test::CacheHubTest {
protected:
    void download(DownloadProgressHandler handler = {}) {
        ModelHub::download(Repo::paradeeFp32, models(), std::nullopt, {}, DownloadConfig{}, std::move(handler));
    }
};

}  // namespace

TEST_F(RepoDownload, FetchesAPinnedRepositoryWithItsSubPathAndTheVocabularyAtTheRoot) {
    pin();
    std::vector<DownloadProgress> reports;
    download([&](const DownloadProgress& p) { reports.push_back(p); });
    // vocab.json sits at the root of the hub's repository but is expected inside the local "fp32"
    // folder, next to the bundles.
    expectIntactCopy();
    EXPECT_TRUE(DownloadUtils::isCacheTrusted(folder(), test::pinned));
    EXPECT_EQ(requestsTo(std::string("/resolve/") + test::pinned + "/fp32/ParadeeText.mlmodelc/weights/weight.bin"), 1u);
    EXPECT_EQ(requestsTo(std::string("/resolve/") + test::pinned + "/vocab.json"), 1u);
    // With a pin set, file requests must carry the pinned revision; a single one for "main" could
    // mix two revisions in a folder.
    EXPECT_EQ(requestsTo("/resolve/main"), 0u);
    EXPECT_EQ(requestsTo("int8"), 0u);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (DownloadProgress{0.0, DownloadPhase::listing()}));
    // A repository download on its own reports up to 0.5, whereas the subdirectory download
    // further down ends at 1.0.
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted, 0.5);

    // A second call finds everything and transfers nothing.
    hub.clearRequests();
    download();
    EXPECT_EQ(fileRequests(), 0u);
    expectIntactCopy();
}

TEST_F(RepoDownload, ReconcilesAnUnmarkedFolderBeforeFetchingAPinnedRevision) {
    pin();
    const fs::path f = folder();
    // These are the hub's true bytes in a folder without a marker, so a pinned download cannot
    // trust them by revision and has to verify each by its content id.
    for (const char* file : {"ParadeeText.mlmodelc/coremldata.bin", "ParadeeText.mlmodelc/model.json",
                             "ParadeeText.mlmodelc/weights/weight.bin"})
        test::writeLocal(f / file, published.at(std::string("fp32/") + file));
    std::string damaged = published.at("vocab.json");
    damaged[1] = 'X';  // same size, other bytes
    test::writeLocal(f / "vocab.json", damaged);
    test::writeLocal(f / "vocab.json.partial", "old");
    test::writeLocal(f / "stray.bin", "stray");
    test::writeLocal(f / "stray.bin.partial.etag", "\"e\"");

    download();
    expectIntactCopy();
    // The bundle verified, so none of its files is requested; the damaged vocabulary is fetched
    // once.
    EXPECT_EQ(requestsTo("/resolve/" + std::string(test::pinned) + "/fp32/ParadeeText.mlmodelc"), 0u);
    EXPECT_EQ(requestsTo("/resolve/" + std::string(test::pinned) + "/vocab.json"), 1u);
    EXPECT_FALSE(fs::exists(f / "stray.bin"));
    EXPECT_FALSE(fs::exists(f / "stray.bin.partial.etag"));
    EXPECT_FALSE(fs::exists(f / "vocab.json.partial"));
}

TEST_F(RepoDownload, OfflineModeMakesNoRequest) {
    ModelHub::offlineMode = true;
    auto error = catchError<DownloadError>([&] { download(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Vocalith offline mode: download(paradee-8m-coreml/fp32) blocked");
    auto sub = catchError<DownloadError>([&] {
        ModelHub::download(Repo::kokoro, "voices", dir / "k", DownloadConfig{}, {});
    });
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->description(), "Vocalith offline mode: download(kokoro/voices) blocked");
    // Not even the listing may be requested, and the folder must not be created.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(folder()));
}

// A hub that takes the listing's request and never answers fails the download once the
// configuration's stall window passes, not after the request's time-out.
TEST_F(RepoDownload, AHubThatNeverAnswersTheListingFailsWithinTheStallWindow) {
    test::SilentPeer silent;
    ModelRegistry::setBaseURL(silent.baseUrl());
    // Both kinds of download begin with a listing, so both have to obey the stall window.
    for (const bool subdirectory : {false, true}) {
        SCOPED_TRACE(subdirectory ? "subdirectory" : "repository");
        // The third value, 0.5, is the stall window, which the error hands back below.
        const DownloadConfig config{1800.0, 1, 0.5, 1};
        auto error = catchError<DownloadError>([&] {
            if (subdirectory) ModelHub::download(Repo::kokoro, "voices", dir / "k", config, {});
            else ModelHub::download(Repo::paradeeFp32, models(), std::nullopt, {}, config, {});
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), DownloadError::Case::stalled) << error->description();
        EXPECT_EQ(error->window(), 0.5);
    }
}

TEST_F(RepoDownload, AFileThatDoesNotMatchItsContentIdIsRefusedAndFetchedAgain) {
    std::string wrong = published.at("fp32/ParadeeText.mlmodelc/weights/weight.bin");
    // One flipped bit leaves the size unchanged, and the reply has status 200, so only the content
    // id reveals the damage. The fault applies to one request; the second receives the true file.
    wrong[100] ^= 1;
    hub.inject("/" + std::string(test::paradeeId) + "/resolve/main/fp32/ParadeeText.mlmodelc/weights/weight.bin",
               Fault::withStatus(200, wrong, "application/octet-stream"), 1);
    download();
    expectIntactCopy();
    EXPECT_EQ(requestsTo("/resolve/main/fp32/ParadeeText.mlmodelc/weights/weight.bin"), 2u);  // damaged, then good
    EXPECT_FALSE(log.sink().matching("content does not match the published content id").empty());
}

TEST_F(RepoDownload, ABundleWithoutItsModelDataFailsTheFinalCheck) {
    // Removed from the hub's own disk, so the file is not there to be listed or fetched. The
    // transfers have nothing to complain about, and the gap shows only when the finished bundle is
    // checked.
    fs::remove(hub.root() / test::paradeeId / "fp32/ParadeeAcoustic.mlmodelc/coremldata.bin");
    auto error = catchError<DownloadError>([&] { download(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::modelNotFound);
    EXPECT_EQ(error->path(), "ParadeeAcoustic.mlmodelc");
}

TEST_F(RepoDownload, AnEmptyFileThatCannotBeMadeIsAFailure) {
    // The parent folder does not exist, and the failure has to surface as an exception instead of
    // leaving a listed file silently absent.
    EXPECT_THROW(DownloadUtils::detail::createEmptyFile(dir / "no/such/folder/empty.json"), fs::filesystem_error);
    DownloadUtils::detail::createEmptyFile(dir / "empty.json");
    EXPECT_EQ(fs::file_size(dir / "empty.json"), 0u);
}

TEST_F(RepoDownload, TwoConcurrentDownloadsOfOneRepositoryLeaveOneIntactCopy) {
    pin();
    // Slows the first transfer of the weights so that the two downloads overlap.
    hub.inject(".*/resolve/.*/weight.bin", Fault::slowTrickle(600, std::chrono::milliseconds(2), 500), 1);
    std::atomic<int> failures{0};
    // An exception that leaves a thread's function ends the process, so failures are counted here,
    // in an atomic that both threads share.
    auto run = [&] {
        try {
            download();
        } catch (...) {
            ++failures;
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    expectIntactCopy();
    // Each file crossed the wire once: the second writer waited and found the first one's copy.
    EXPECT_EQ(requestsTo("/resolve/" + std::string(test::pinned) + "/fp32/ParadeeText.mlmodelc/weights/weight.bin"), 1u);
    EXPECT_EQ(requestsTo("/resolve/" + std::string(test::pinned) + "/vocab.json"), 1u);
}

TEST_F(RepoDownload, TheFolderLockExcludesOtherProcesses) {
    const fs::path f = folder();
    {
        DownloadUtils::RepositoryLock lock(f);
        // Only raises this thread's depth. It is destroyed before `lock`, which then does the real
        // release.
        DownloadUtils::RepositoryLock again(f);  // the holder's own thread may enter again
        // Opened without O_CREAT, so success shows that the lock itself made the file, along with
        // the folder above it.
        const int fd = ::open(DownloadUtils::RepositoryLock::lockFile(f).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // flock treats another open file description like another process.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    // The lock file outlives the lock: it opens again, and now flock succeeds at once.
    const int fd = ::open(DownloadUtils::RepositoryLock::lockFile(f).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(RepoDownload, ASubdirectoryDownloadsInParallelSkipsAndResumesAfterACut) {
    const std::string kokoro = "Quenmar/kokoro-82m-coreml";
    std::map<std::string, std::string> files;
    for (char c = 'a'; c <= 'f'; ++c) {
        // Sizes run from 4000 bytes for "a" to 4500 for "f", each with its own pattern, so
        // mixed-up files would be noticed.
        files["voices/" + std::string(1, c) + ".bin"] = test::pattern(4000 + 100 * (c - 'a'), c);
        hub.writeFile(kokoro, "voices/" + std::string(1, c) + ".bin", files["voices/" + std::string(1, c) + ".bin"]);
    }
    hub.writeFile(kokoro, "voices/empty.txt", "");
    hub.writeFile(kokoro, "voices/skip/big.bin", test::pattern(9000));
    // Cuts the first transfer of c.bin after 1500 bytes, so the retry has to ask for
    // "bytes=1500-".
    hub.inject("/" + kokoro + "/resolve/main/voices/c.bin", Fault::truncatedBody(1500), 1);

    std::mutex m;
    std::vector<double> fractions;
    DownloadConfig config;
    // Three files are in flight at once, so progress may arrive from several threads; the handler
    // takes a mutex for that reason.
    config.maxConcurrentFiles = 3;
    const fs::path to = dir / "kokoro";
    ModelHub::download(Repo::kokoro, "voices", to, config,
                       [&](const DownloadProgress& p) {
                           std::lock_guard lock(m);
                           fractions.push_back(p.fractionCompleted);
                       },
                       [](const std::string& path) { return path == "voices/skip"; });
    for (const auto& [path, content] : files) EXPECT_EQ(test::readFile(to / path), content) << path;
    EXPECT_TRUE(fs::exists(to / "voices/empty.txt"));
    // The filter answered true for the folder "voices/skip" alone, and that excludes big.bin below
    // it.
    EXPECT_FALSE(fs::exists(to / "voices/skip"));
    EXPECT_EQ(requestsTo("voices/skip"), 0u);
    bool resumed = false;
    for (const auto& r : hub.requests())
        if (r.path.find("voices/c.bin") != std::string::npos && r.header("Range") == "bytes=1500-") resumed = true;
    EXPECT_TRUE(resumed);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin() + 1, fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // The total of 7 is the six voices plus empty.txt; the skipped file is not counted.
    EXPECT_FALSE(log.sink().matching("Downloaded 5/7 voices files").empty());
}

TEST_F(RepoDownload, APinnedSubdirectoryKeepsAVerifiedLocalFileThatTheCallerSkipped) {
    const std::string kokoro = "Quenmar/kokoro-82m-coreml";
    // The pin makes the unmarked local folder untrusted, so its files are checked against the
    // listing before anything is fetched.
    ModelRegistry::revisionOverrides[kokoro] = test::pinned;
    const std::string skipped = test::pattern(2000, 3);
    hub.writeFile(kokoro, "voices/a.bin", "voice a");
    hub.writeFile(kokoro, "voices/skip/big.bin", skipped);
    const fs::path to = dir / "kokoro";
    // The filter rejects this path, yet the file is in the listing and its bytes match. Skipping
    // governs what is fetched, not what is kept; if skipped files were missing from the
    // reconciling step, this one would be removed as a stray.
    test::writeLocal(to / "voices/skip/big.bin", skipped);
    test::writeLocal(to / "voices/unknown.bin", "not on the hub");

    ModelHub::download(Repo::kokoro, "voices", to, DownloadConfig{}, {},
                       [](const std::string& path) { return path == "voices/skip"; });
    EXPECT_EQ(test::readFile(to / "voices/skip/big.bin"), skipped);  // verified, kept
    EXPECT_FALSE(fs::exists(to / "voices/unknown.bin"));              // stray, removed
    EXPECT_EQ(test::readFile(to / "voices/a.bin"), "voice a");
    // For a subdirectory download the marker belongs to the "voices" folder, not to the directory
    // above it.
    EXPECT_TRUE(DownloadUtils::isCacheTrusted(to / "voices", test::pinned));
    EXPECT_EQ(requestsTo("/resolve/" + std::string(test::pinned) + "/voices/skip"), 0u);
}
