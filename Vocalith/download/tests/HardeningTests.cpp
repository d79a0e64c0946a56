#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HFTreeLister.h"
#include "Vocalith/download/HubRequests.h"

using namespace vocalith;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
using json = nlohmann::json;

namespace {

json file(const std::string& path, json size = 1) {
    return {{"type", "file"}, {"path", path}, {"size", size}, {"oid", "0123456789abcdef0123456789abcdef01234567"}};
}
json folder(const std::string& path) { return {{"type", "directory"}, {"path", path}}; }

// A hub that answers every listing request from `answer(url, n)`, n counting from 1.
struct ScriptedListing {
    std::function<HFTreeLister::Page(const std::string& url, int n)> answer;
    std::vector<std::string> urls = {};

    std::vector<RemoteFile> list(const std::string& path = "") {
        return HFTreeLister::listFiles("o/r", "main", path, [](const std::string&, bool) { return true; },
                                       [this](const std::string& url) {
                                           urls.push_back(url);
                                           return answer(url, int(urls.size()));
                                       });
    }
};

HFTreeLister::Page page(const std::vector<json>& entries, std::optional<std::string> next = std::nullopt) {
    HFTreeLister::Page p;
    p.response.status = 200;
    p.body = json(entries).dump();
    if (next) p.response.headers.emplace_back("Link", "<" + *next + ">; rel=\"next\"");
    return p;
}

class ListingHardening : public test::HubTest {};

}  // namespace

// A folder that lists itself, or a chain of folders without end, is walked a bounded number of
// times instead of until the stack overflows.
TEST_F(ListingHardening, FoldersThatNameThemselvesOrNestWithoutEndAreBounded) {
    ScriptedListing self{[](const std::string& url, int) {
        return url.ends_with("/a") ? page({folder("a"), folder("a/"), file("a/x.bin")}) : page({folder("a")});
    }};
    auto files = self.list();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "a/x.bin");
    EXPECT_LE(self.urls.size(), 3u);

    ScriptedListing endless{[](const std::string& url, int) {
        auto at = url.find("tree/main");
        std::string path = url.substr(at + 9);
        if (!path.empty()) path = path.substr(1) + "/";
        return page({folder(path + "d")});
    }};
    auto error = catchError<DownloadError>([&] { endless.list(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidResponse);
    EXPECT_LT(endless.urls.size(), 100u);
}

// Fresh cursors for ever: the pages end at a bound, and the listing fails rather than being cut.
TEST_F(ListingHardening, EndlessPagesAreCapped) {
    ScriptedListing pages{[&](const std::string&, int n) {
        return page({file("f" + std::to_string(n))}, hub.baseUrl() + "/api/models/o/r/tree/main?cursor=" + std::to_string(n));
    }};
    auto error = catchError<DownloadError>([&] { pages.list(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidResponse);
    EXPECT_LE(pages.urls.size(), 10001u);
}

// The hub token goes only to the hub: a next page on another host is refused, never fetched.
TEST_F(ListingHardening, ANextPageOnAnotherHostIsNotFetched) {
    env.set("HF_TOKEN", "hub-token-123456");
    testsupport::LocalHttpServer elsewhere;
    elsewhere.route("GET", ".*", [](const testsupport::HttpRequest&) { return testsupport::HttpResponse::json(200, "[]"); });
    // The first page names the other server as the next one.
    Fault linked = Fault::withStatus(200, json::array({file("a.bin")}).dump());
    linked.headers.emplace_back("Link", "<" + elsewhere.baseUrl() + "/api/models/o/r/tree/main?cursor=2>; rel=\"next\"");
    hub.inject("/api/models/o/r/tree/main", linked, 1);
    auto error = catchError<DownloadError>([&] {
        HFTreeLister::listFiles("o/r", "main", "", [](const std::string&, bool) { return true; },
                                [&](const std::string& url) { return HFTreeLister::fetchPage(url, client); });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// Listed sizes beyond any model file are refused, so that their sums stay inside 64 bits.
TEST_F(ListingHardening, ImplausibleSizesAreRefused) {
    for (json size : {json(9223372036854775807LL), json(18446744073709551615ULL), json(1e18)}) {
        ScriptedListing huge{[&](const std::string&, int) { return page({file("a", size), file("b", size)}); }};
        auto error = catchError<DownloadError>([&] { huge.list(); });
        ASSERT_TRUE(error) << size;
        EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidResponse);
    }
    ScriptedListing large{[&](const std::string&, int) { return page({file("a", 50'000'000'000LL)}); }};
    EXPECT_EQ(large.list().at(0).size, 50'000'000'000LL);
}

TEST_F(ListingHardening, RetryAfterDatesFarAheadStayFarAhead) {
    platform::http::Response response;
    response.headers = {{"Retry-After", "Fri, 01 Jan 4050 00:00:00 GMT"}};
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000));
    auto seconds = parseRetryAfter(response, now);
    ASSERT_TRUE(seconds);
    EXPECT_EQ(*seconds, 65638512000.0 - 1'750'000'000.0);
}

// A server that sends more than the listed size is cut off there; nothing beyond reaches the disk.
TEST_F(ListingHardening, ADownloadStopsAtTheListedSize) {
    hub.writeFile("o/r", "m/a.bin", std::string(1000, 'a'));
    hub.inject("/o/r/resolve/main/m/a.bin", Fault::withStatus(200, std::string(32 << 20, 'b'), "application/octet-stream"));
    const auto cache = dir / "cache";
    std::filesystem::create_directories(cache);
    std::int64_t largest = 0;
    auto error = catchError<DownloadError>([&] {
        DownloadUtils::downloadFileAttempt(1, "m/a.bin", makeHubRequest(hub.fileUrl("o/r", "m/a.bin")),
                                           {cache / "a.bin.partial", cache / "a.bin.partial.etag"}, 1000, {}, &client,
                                           [&](std::int64_t bytes, std::int64_t) { largest = std::max(largest, bytes); });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidArtifact);
    EXPECT_LE(largest, 1000);
    EXPECT_FALSE(std::filesystem::exists(cache / "a.bin.partial"));
}
