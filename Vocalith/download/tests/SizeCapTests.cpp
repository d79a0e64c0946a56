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
#include "Vocalith/testkit/HubFixture.h"
#include "platform/testsupport/LocalHttpServer.h"

using namespace vocalith;
using vocalith::test::catchError;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t cap = 64 * 1024;

// The largest file seen in `folder` while it runs, sampled as fast as the machine allows.
class LargestFile {
public:
    explicit LargestFile(fs::path folder) : folder_(std::move(folder)), watching_([this] {
        while (!over_) {
            std::error_code ec;
            for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code gone;
                const auto size = fs::file_size(it->path(), gone);
                if (!gone) largest_ = std::max<std::int64_t>(largest_, std::int64_t(size));
            }
        }
    }) {}
    ~LargestFile() { stop(); }
    std::int64_t stop() {
        over_ = true;
        if (watching_.joinable()) watching_.join();
        return largest_;
    }

private:
    fs::path folder_;
    std::atomic<bool> over_{false};
    std::atomic<std::int64_t> largest_{0};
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
                while (sink.write(piece)) {
                }
                return false;
            };
            return r;
        });
        fs::create_directories(folder);
    }
    std::string url() const { return endless.baseUrl() + "/o/r/resolve/main/a.bin"; }

    testsupport::LocalHttpServer endless;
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
             DownloadUtils::downloadFileAttempt(1, "a.bin", makeHubRequest(url()),
                                                {folder / "a.bin.partial", folder / "a.bin.partial.etag"}, cap, {},
                                                &client);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        LargestFile largest(folder);
        const auto error = catchError<DownloadError>(c.run);
        const std::int64_t seen = largest.stop();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidArtifact);
        EXPECT_NE(error->description().find("larger than 65536 bytes"), std::string::npos) << error->description();
        EXPECT_LE(seen, cap);
        EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
    }
}

// An announced length past the cap is refused before a byte is taken; one within it is not.
TEST_F(SizeCaps, AnAnnouncedLengthPastTheCapIsRefusedAtOnce) {
    endless.route("GET", "/sized", [](const testsupport::HttpRequest&) {
        testsupport::HttpResponse r;
        r.declaredLength = std::size_t(1) << 40;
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
    EXPECT_EQ(largest.stop(), 0);
    EXPECT_FALSE(fs::exists(folder / "f"));
}

// A temporary file whose writer was killed is removed by the next transfer to the same
// destination; a live writer's file, and another destination's, stay.
TEST_F(SizeCaps, TheNextTransferRemovesWhatAKilledWriterLeft) {
    const fs::path destination = folder / "a.bin";
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string prefix = ".a.bin.part-";
    const fs::path dead = folder / (prefix + std::to_string(child) + "-0123456789abcdef");
    const fs::path live = folder / (prefix + std::to_string(::getpid()) + "-0123456789abcdef");
    const fs::path other = folder / (".b.bin.part-" + std::to_string(child) + "-0123456789abcdef");
    for (const auto& f : {dead, live, other}) std::ofstream(f) << "left";

    hub.writeFile("o/r", "a.bin", "the asset");
    AssetDownloader::Descriptor d{"a.bin", hub.fileUrl("o/r", "a.bin"), destination, false,
                                  AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover)};
    AssetDownloader::ensure(d, client, DownloadUtils::downloadLogger());
    EXPECT_EQ(testsupport::readFile(destination), "the asset");
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}
