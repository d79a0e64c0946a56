// Every download helper against a server that streams without end: each stops at its cap (a
// listing's size, or a lowered cap), no file in the destination folder ever grows past it, and
// nothing is left behind.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/download/AuthorisedFetch.h"
#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HFTreeLister.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/testsupport/LocalHttpServer.h"

using namespace vocalith;
using vocalith::test::catchError;

namespace {

namespace fs = std::filesystem;

// The tests compare against messages that spell this out as 65536 bytes, so changing it means
// changing those strings. The endless server sends pieces of 16 KiB: four fill the cap exactly and
// the fifth exceeds it.
constexpr std::int64_t cap = 64 * 1024;

// The largest file seen in `folder` while it runs, sampled as fast as the machine allows.
class LargestFile {
public:
    explicit LargestFile(fs::path folder) : folder_(std::move(folder)), watching_([this] {
        while (!over_) {
            // The error-code overloads are needed because the helpers create and delete files
            // during the scan. A failed step ends this pass, and the next pass starts with a fresh
            // code.
            std::error_code ec;
            // Looks at the folder's direct entries and does not descend into subfolders.
            for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
                // Kept apart from ec: a file that vanishes between being listed and being measured
                // is skipped, and the scan goes on with the rest.
                std::error_code gone;
                const auto size = fs::file_size(it->path(), gone);
                // The watching thread is the sole writer, so reading the maximum and storing it
                // back in two steps loses nothing.
                if (!gone) largest_ = std::max<std::int64_t>(largest_, std::int64_t(size));
            }
        }
    }) {}
    // Covers a test that leaves early through an ASSERT or an exception. Destroying a thread that
    // is still joinable would end the process.
    ~LargestFile() { stop(); }
    // Joins before reading, so the result is final and includes the pass that was under way. A
    // second call, such as the destructor's, finds nothing to join and returns the same value. A
    // folder that never held a file gives 0.
    std::int64_t stop() {
        over_ = true;
        if (watching_.joinable()) watching_.join();
        return largest_;
    }

private:
    fs::path folder_;
    std::atomic<bool> over_{false};
    std::atomic<std::int64_t> largest_{0};
    // Must stay the last member. Members are initialised in the order of declaration, and the
    // thread reads the three above as soon as it starts.
    std::thread watching_;
};

class SizeCaps : public test::HubTest {
protected:
    void SetUp() override {
        test::HubTest::SetUp();
        endless.route("GET", ".*", [](const testsupport::HttpRequest&) {
            testsupport::HttpResponse r;
            r.stream = [](testsupport::HttpSink& sink) {
                const std::string piece(16 * 1024, 'x');
                // A failed write, once the client has gone, is the one way out of this loop. A
                // helper that ignored its cap would keep reading without end.
                while (sink.write(piece)) {
                }
                return false;
            };
            return r;
        });
        // Made before a test starts its watcher or calls a helper, since both work on an existing
        // folder.
        fs::create_directories(folder);
    }
    std::string url() const { return endless.baseUrl() + "/o/r/resolve/main/a.bin"; }

    testsupport::LocalHttpServer endless;
    // Evaluated while the fixture is being constructed, so the base class has to provide dir by
    // then and not as late as SetUp.
    fs::path folder = dir / "cache";
};

}  // namespace

TEST_F(SizeCaps, EveryHelperStopsAtItsCapAndLeavesNothing) {
    using Descriptor = AssetDownloader::Descriptor;
    using Mode = AssetDownloader::TransferMode;
    struct Case {
        const char* helper;
        std::function<void()> run;
    };
    const fs::path destination = folder / "a.bin";
    // Every entry passes the same limit explicitly, because the helpers' own defaults would let
    // far more through before stopping. The lambdas refer to locals of this test and run in the
    // loop below.
    const std::vector<Case> cases = {
        {"AssetDownloader::ensure into memory",
         [&] {
             Descriptor d{"a.bin", url(), destination, false, Mode::data(AssetDownloader::defaultDataWriter), cap};
             AssetDownloader::ensure(d, client, DownloadUtils::downloadLogger());
         }},
        {"AssetDownloader::ensure into a file",
         [&] {
             Descriptor d{"a.bin", url(), destination, false, Mode::file(AssetDownloader::defaultFileMover), cap};
             AssetDownloader::ensure(d, client, DownloadUtils::downloadLogger());
         }},
        {"AssetDownloader::fetchData",
         [&] { AssetDownloader::fetchData(url(), "a.bin", client, DownloadUtils::downloadLogger(), {}, cap); }},
        {"DownloadUtils::fetchFile",
         [&] { DownloadUtils::fetchFile(url(), "a.bin", 1, 0.0, {}, DownloadUtils::sleepForRetry, cap); }},
        {"DownloadUtils::fetchWithAuth", [&] { DownloadUtils::fetchWithAuth(url(), {}, cap); }},
        {"HFTreeLister::fetchPage", [&] { HFTreeLister::fetchPage(url(), client, {}, cap); }},
        {"DownloadUtils::downloadFileAttempt with the listed size",
         [&] {
             // Here the limit is the size the listing promised. The partial file and its etag file
             // lie in the watched folder, so both the size check and the emptiness check cover
             // them.
             DownloadUtils::downloadFileAttempt(1, "a.bin", makeHubRequest(url()),
                                                {folder / "a.bin.partial", folder / "a.bin.partial.etag"}, cap, {},
                                                &client);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        // Starts before the helper, so files that exist only during the transfer are measured as
        // well.
        LargestFile largest(folder);
        const auto error = catchError<DownloadError>(c.run);
        // Stopped before any check, so that nothing reads the folder while its contents are
        // judged.
        const std::int64_t seen = largest.stop();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidArtifact);
        // The error case alone would not do: an empty or damaged file is reported as an invalid
        // artifact too.
        EXPECT_NE(error->description().find("larger than 65536 bytes"), std::string::npos) << error->description();
        EXPECT_LE(seen, cap);
        // Also gives the next helper a clean folder. The streamed part is evaluated only on
        // failure, when there is at least one entry to name.
        EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
    }
}

// An announced length past the cap is refused before a byte is taken; one within it is not.
TEST_F(SizeCaps, AnAnnouncedLengthPastTheCapIsRefusedAtOnce) {
    endless.route("GET", "/sized", [](const testsupport::HttpRequest&) {
        testsupport::HttpResponse r;
        // Announces 2^40 bytes, far beyond the 65536 allowed, so the length header is enough to
        // refuse the response.
        r.declaredLength = std::size_t(1) << 40;
        // Sends just three bytes, well within the cap, so counting received bytes could not
        // trigger the refusal.
        r.stream = [](testsupport::HttpSink& sink) { return sink.write("abc") && false; };
        return r;
    });
    LargestFile largest(folder);
    const auto error = catchError<DownloadError>([&] {
        platform::http::Request request;
        request.url = endless.baseUrl() + "/sized";
        DownloadUtils::downloadCapped(client, request, folder / "f", "f", cap);
    });
    ASSERT_TRUE(error);
    // Zero means that the watcher never saw a byte on disk, not even the three that the server was
    // ready to send.
    EXPECT_EQ(largest.stop(), 0);
    EXPECT_FALSE(fs::exists(folder / "f"));
}

// A temporary file whose writer was killed is removed by the next transfer to the same
// destination; a live writer's file, and another destination's, stay.
TEST_F(SizeCaps, TheNextTransferRemovesWhatAKilledWriterLeft) {
    const fs::path destination = folder / "a.bin";
    pid_t child = ::fork();
    // Ends the child without running the exit handlers and destructors it copied from the test
    // process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // A temporary name is a dot, the destination's name, ".part-", the writer's process id and a
    // random-looking suffix. The id is what tells a dead writer from a live one.
    const std::string prefix = ".a.bin.part-";
    const fs::path dead = folder / (prefix + std::to_string(child) + "-0123456789abcdef");
    // Carries this test's own process id, which is certainly running during the transfer.
    const fs::path live = folder / (prefix + std::to_string(::getpid()) + "-0123456789abcdef");
    // The writer is dead here as well; the file stays because it belongs to b.bin, and a transfer
    // to a.bin tidies up after its own destination.
    const fs::path other = folder / (".b.bin.part-" + std::to_string(child) + "-0123456789abcdef");
    for (const auto& f : {dead, live, other}) std::ofstream(f) << "left";

    hub.writeFile("o/r", "a.bin", "the asset");
    AssetDownloader::Descriptor d{"a.bin", hub.fileUrl("o/r", "a.bin"), destination, false,
                                  AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover)};
    AssetDownloader::ensure(d, client, DownloadUtils::downloadLogger());
    // The leftovers must not disturb the transfer itself, which still delivers the whole file.
    EXPECT_EQ(testsupport::readFile(destination), "the asset");
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

// A body past its cap comes as large again: it is asked for once, not once per attempt, while a
// damaged file is still worth another attempt.
TEST_F(SizeCaps, ABodyPastItsCapIsAskedForOnce) {
    // Without real waits, a wrongly repeated request shows up quickly in the count below.
    const auto noWait = [](std::chrono::duration<double>, std::stop_token) {};
    struct Case {
        const char* helper;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"DownloadUtils::fetchFile", [&] { DownloadUtils::fetchFile(url(), "a.bin", 4, 1.0, {}, noWait, cap); }},
        {"a listed file in its retry loop",
         [&] {
             // downloadFileAttempt makes one try and leaves repetition to its caller, so the loop
             // is added here the way a listed file needs it.
             DownloadUtils::retryWithBackoff(
                 "a.bin", 4, 1.0, DownloadUtils::downloadLogger(),
                 [&](int attempt) {
                     return DownloadUtils::downloadFileAttempt(
                         attempt, "a.bin", makeHubRequest(url()),
                         {folder / "a.bin.partial", folder / "a.bin.partial.etag"}, cap, {}, &client);
                 },
                 {}, noWait);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        // Both cases share one server, so the first one's request must not be counted for the
        // second.
        endless.clearRequests();
        const auto error = catchError<DownloadError>(c.run);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isOverCap());
        EXPECT_EQ(error->reason(), "larger than 65536 bytes");
        // This is what ends the loop: a transient error would have been tried again.
        EXPECT_FALSE(RetryPolicy::isTransient(*error));
        EXPECT_EQ(endless.requestCount(), 1u);
    }
    // The error case is the same as above, so the retry decision has to depend on the reason for
    // the failure and not on the case alone.
    EXPECT_TRUE(RetryPolicy::isTransient(DownloadError::invalidArtifact("a.bin", "content does not match the published content id")));
}

// The first transfer of a process removes, anywhere in the model cache, the temporary files
// nothing has written for an hour; newer ones and the resumable partial files stay.
TEST_F(SizeCaps, TheFirstTransferOfAProcessRemovesAbandonedTemporariesInEveryRepository) {
    // Meant to run in a separate process: it finishes by calling exit and reports through the exit
    // code.
    const auto firstTransfer = [&] {
            // Both cache roots are moved into the test's folder before the first transfer, so the
            // clean-up finds the files planted here and leaves the real caches of the machine
            // alone.
            env.set("XDG_DATA_HOME", (dir / "data").string()).set("XDG_CACHE_HOME", (dir / "caches").string());
            const fs::path models = dir / "data" / "Vocalith" / "Models";
            const fs::path synthesis = dir / "caches" / "vocalith";
            // Two hours is well past the one-hour limit, so the time the test takes cannot tip the
            // result.
            const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
            auto leave = [](const fs::path& file, std::optional<fs::file_time_type> written) {
                fs::create_directories(file.parent_path());
                std::ofstream(file) << "left";
                // Set after the file is written and closed, because writing would move the time
                // forward again. Without a value the file keeps the current time and counts as
                // fresh.
                if (written) fs::last_write_time(file, *written);
                return file;
            };
            // One file lies in each cache root, at different depths, to show that the search is
            // recursive. The second names process 1, which is always running: in this clean-up age
            // decides, not the writer's process id.
            const std::vector<fs::path> gone = {
                leave(models / "other-repo" / "Encoder.mlmodelc" / ".weight.bin.part-99999999-0123456789abcdef", old),
                leave(synthesis / "Models" / "kokoro" / ".voices.bin.part-1-0123456789abcdef", old),
            };
            // Each survivor fails one condition: the first is too new, the second is a resumable
            // partial file, and the third begins like a temporary but lacks the process id and hex
            // suffix.
            const std::vector<fs::path> kept = {
                leave(models / "other-repo" / ".fresh.bin.part-99999999-0123456789abcdef", std::nullopt),
                leave(models / "other-repo" / "weight.bin.partial", old),
                leave(models / "other-repo" / ".notes.part-x", old),
            };
            hub.writeFile("o/r", "a.bin", "the asset");
            AssetDownloader::Descriptor d{"a.bin", hub.fileUrl("o/r", "a.bin"), folder / "a.bin", false,
                                          AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover)};
            // The clean-up is a side effect of this ordinary transfer, whose destination lies
            // outside both cache roots.
            AssetDownloader::ensure(d, client, DownloadUtils::downloadLogger());
            bool ok = testsupport::readFile(folder / "a.bin") == "the asset";
            // Goes through all files before exiting, so one run reports every wrong one on stderr.
            for (const auto& f : gone)
                if (fs::exists(f)) ok = false, std::fprintf(stderr, "left: %s\n", f.c_str());
            for (const auto& f : kept)
                if (!fs::exists(f)) ok = false, std::fprintf(stderr, "removed: %s\n", f.c_str());
            // The exit code carries the result, since a failed expectation in the child would not
            // be counted by the parent.
            std::exit(ok ? 0 : 1);
    };
    // Once per process: the check runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child starts the test program afresh and runs this test alone.
    // Transfers made by earlier tests in the parent therefore don't use up the once-per-process
    // clean-up.
    EXPECT_EXIT(firstTransfer(), ::testing::ExitedWithCode(0), "");
}

// Every request to the hub, the listing's included, has the stall check of a file download: a
// hub that takes the request and never answers fails it once a window passes without a byte.
TEST_F(SizeCaps, AHubThatNeverAnswersStallsEveryRequest) {
    test::SilentPeer silent;
    // The second value is the window in seconds. The thrown error reports it back, and keeping it
    // at half a second keeps the test short.
    const StallCheck stall{1, 0.5};
    const std::string page = silent.baseUrl() + "/api/models/o/r/tree/main";
    const std::string file = silent.baseUrl() + "/o/r/resolve/main/a.bin";
    const auto noWait = [](std::chrono::duration<double>, std::stop_token) {};
    struct Case {
        const char* helper;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"the listing",
         [&] {
             HFTreeLister::listFiles("o/r", "main", "", [](const std::string&, bool) { return true; },
                                     [&](const std::string&) {
                                         // The URL the lister built is ignored in favour of the
                                         // silent peer's page, so what is tested is that a stall
                                         // in the callback leaves listFiles as the same error.
                                         return HFTreeLister::fetchPage(page, client, {},
                                                                        DownloadUtils::maxDocumentBytes, stall);
                                     });
         }},
        {"DownloadUtils::fetchFile",
         [&] { DownloadUtils::fetchFile(file, "a.bin", 1, 0.0, {}, noWait, DownloadUtils::maxFetchedFileBytes, stall); }},
        {"DownloadUtils::fetchWithAuth",
         [&] { DownloadUtils::fetchWithAuth(file, {}, DownloadUtils::maxDocumentBytes, stall); }},
        {"DownloadUtils::downloadCapped",
         [&] {
             DownloadUtils::downloadCapped(client, makeHubRequest(file), folder / "a.bin", "a.bin",
                                           DownloadUtils::maxFetchedFileBytes, {}, {}, stall);
         }},
    };
    ModelRegistry::setBaseURL(silent.baseUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        const auto error = catchError<DownloadError>(c.run);
        ASSERT_TRUE(error);
        // The caller must get a stall and not a general download failure, because the retry policy
        // tells the two apart.
        EXPECT_EQ(error->errorCase(), DownloadError::Case::stalled) << error->description();
        EXPECT_EQ(error->window(), 0.5);
    }
}
