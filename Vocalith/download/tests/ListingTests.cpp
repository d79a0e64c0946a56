/*
 * Runs the repository tree lister against the fake hub and checks which files come out, in what
 * order, and when the whole listing fails instead. The lister walks folders and follows page
 * links, and it gets every page through a callback that the fixture binds to the test's own
 * client. Tests either write real files to the hub or inject a raw page body, so parsing and error
 * handling can be checked apart from the walk. The recorded requests show what was never asked
 * for.
 */
#include <gtest/gtest.h>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HFTreeLister.h"

using namespace vocalith;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
using vocalith::testkit::FakeHub;

namespace {

class ListingTest : public test::HubTest {
protected:
    std::vector<RemoteFile> list(const std::string& path = "",
                                 HFTreeLister::Include include = [](const std::string&, bool) { return true; }) {
        // The lister decides which URL comes next and the callback does the transfer, so paging
        // and recursion are tested together with the real page fetch.
        return HFTreeLister::listFiles("o/r", "main", path, include,
                                       [this](const std::string& url) { return HFTreeLister::fetchPage(url, client); });
    }
    // Serves one fixed page for the root listing.
    void servePage(int status, std::string body) {
        hub.inject("/api/models/o/r/tree/main", Fault::withStatus(status, std::move(body)), 1);
    }
    std::vector<std::string> paths(const std::vector<RemoteFile>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(f.path);
        return out;
    }
};

}  // namespace

TEST_F(ListingTest, WalksFoldersDepthFirstWithSizesAndBothContentIds) {
    // At 2000 bytes the hub publishes this file with an LFS SHA-256, while the two-byte
    // config.json gets a git blob id. That covers both kinds of content id in one listing.
    const std::string big(2000, 'b');
    hub.writeFile("o/r", "config.json", "{}");
    hub.writeFile("o/r", "Model.mlmodelc/weights/weight.bin", big);
    hub.writeFile("o/r", "Model.mlmodelc/model.mil", "mil");
    hub.writeFile("o/r", "skip/x.bin", "x");
    // Rejects just the folder itself. Nothing below it is tested, because a refused folder is not
    // entered.
    auto files = list("", [](const std::string& p, bool dir) { return !(dir && p == "skip"); });
    // A folder's files appear at the place of the folder, before the entries that follow it, so
    // config.json comes last.
    EXPECT_EQ(paths(files), (std::vector<std::string>{"Model.mlmodelc/model.mil", "Model.mlmodelc/weights/weight.bin",
                                                      "config.json"}));
    EXPECT_EQ(files[1].size, 2000);
    EXPECT_EQ(files[1].contentID, RemoteFile::ContentID::lfsSHA256(FakeHub::sha256Hex(big)));
    EXPECT_EQ(files[2].contentID, RemoteFile::ContentID::gitBlobSHA1(FakeHub::gitBlobSHA1Hex("{}")));
    // Exclusion saves the request too; filtering the finished list would give the same files but
    // fail here.
    EXPECT_EQ(requestsTo("/tree/main/skip"), 0u);

    auto sub = list("Model.mlmodelc/weights");
    ASSERT_EQ(sub.size(), 1u);
    // Paths stay relative to the repository root even when the listing starts in a subfolder.
    EXPECT_EQ(sub[0].path, "Model.mlmodelc/weights/weight.bin");
    EXPECT_EQ(hub.requests().back().path, "/api/models/o/r/tree/main/Model.mlmodelc/weights");
}

TEST_F(ListingTest, FollowsPagesAndStopsAtARepeatedCursor) {
    for (char c = 'a'; c <= 'e'; ++c) hub.writeFile("o/r", std::string(1, c) + ".bin", "x");
    // Five files at two per page make pages of 2, 2 and 1, hence the three requests below.
    hub.setPageSize(2);
    EXPECT_EQ(paths(list()), (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"}));
    EXPECT_EQ(requestsTo("/api/models/"), 3u);

    hub.setListingCycle(true);
    // The last page now links back to the first. The lister notices the repeated cursor, keeps the
    // five files without duplicates and logs a warning instead of failing.
    EXPECT_EQ(list().size(), 5u);
    auto warnings = log.sink().matching("Pagination cursor for repo root repeats " + hub.baseUrl() +
                                        "/api/models/o/r/tree/main; stopping after 3 page(s).");
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(ListingTest, EntriesAreReadLeniently) {
    servePage(200, R"([
        {"type":"file","path":"a","size":5,"lfs":null,"oid":"top"},
        {"type":"file","path":"b","size":"5","lfs":{"size":5},"oid":"top"},
        {"type":"file","path":"c","size":5.5},
        {"type":"file","path":"d","size":7.0,"oid":"abc"},
        {"type":"symlink","path":"e"},
        {"path":"f"},
        {}
    ])");
    auto files = list();
    // Four of seven entries survive: the symlink, the entry without a type and the empty object
    // are skipped without an error.
    ASSERT_EQ(files.size(), 4u);
    // The lfs key is present, though null, so the oid is not taken for a blob id.
    EXPECT_EQ(files[0], (RemoteFile{"a", 5, std::nullopt}));
    // A size given as a string is unknown, written as -1, and an lfs object without a hash yields
    // no content id.
    EXPECT_EQ(files[1], (RemoteFile{"b", -1, std::nullopt}));
    // A fractional size is unknown as well, whereas 7.0 in the next entry is a whole number and
    // reads as 7.
    EXPECT_EQ(files[2], (RemoteFile{"c", -1, std::nullopt}));
    EXPECT_EQ(files[3], (RemoteFile{"d", 7, RemoteFile::ContentID::gitBlobSHA1("abc")}));
}

TEST_F(ListingTest, FailedPagesFailTheWholeListing) {
    // Queues one bad answer for the root page and returns the error of the listing that meets it,
    // or nothing if it succeeds.
    auto errorOf = [&](int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
        Fault f = Fault::withStatus(status, std::move(body));
        f.headers = std::move(headers);
        hub.inject("/api/models/o/r/tree/main", f);
        return catchError<DownloadError>([&] { list(); });
    };
    // The body is a valid empty list, so this fails only if the status is looked at before the
    // body.
    auto limited = errorOf(503, "[]");
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->message(), "Rate limited while listing files (HTTP 503)");

    auto missing = errorOf(404, "[]");  // not an empty repository
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), DownloadError::Case::downloadFailed);
    // The HTTP status survives as the code of the wrapped error.
    EXPECT_EQ(missing->underlyingError()->code(), 404);
    auto broken = errorOf(500, R"({"error":"x"})");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->underlyingError()->code(), 500);

    auto html = errorOf(200, "<!DOCTYPE html><html></html>");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->errorCase(), DownloadError::Case::htmlErrorResponse);
    // Valid JSON of the wrong shape is refused: the top level must be an array, and in the next
    // check its elements must be objects.
    EXPECT_EQ(errorOf(200, R"({"path":"a"})")->errorCase(), DownloadError::Case::invalidResponse);
    EXPECT_EQ(errorOf(200, R"([1])")->errorCase(), DownloadError::Case::invalidResponse);

    hub.inject("/api/models/o/r/tree/main", Fault::withStatus(200, "[{"));
    // Broken JSON surfaces as the parser's own error and not as a DownloadError, hence the other
    // type to catch.
    auto json = catchError<platform::Error>([&] { list(); });
    ASSERT_TRUE(json);
    EXPECT_EQ(json->domain(), "NSCocoaErrorDomain");

    // A failure on a later page of a nested folder discards everything.
    hub.writeFile("o/r", "a.bin", "x");
    for (char c = 'a'; c <= 'e'; ++c) hub.writeFile("o/r", std::string("sub/") + c, "x");
    hub.setPageSize(2);
    hub.inject(".*/tree/main/sub", Fault::rateLimited(429), 1);
    hub.clearRequests();
    // The root page has already supplied a.bin by the time sub fails, yet the caller gets an error
    // and no partial list. The message names the folder that failed.
    auto nested = catchError<DownloadError>([&] { list(); });
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->message(), "Rate limited while listing files in sub (HTTP 429)");
}

TEST_F(ListingTest, PathsLeavingTheRepositoryAreRefused) {
    // Each body is a well-formed listing with one bad path: absolute, climbing out at once or
    // after a folder, using backslashes, holding a NUL, or empty. The directory entry matters
    // because its path would be used for another request.
    const char* hostile[] = {
        R"([{"type":"file","path":"/etc/passwd","size":1}])",
        R"([{"type":"file","path":"../outside.bin","size":1}])",
        R"([{"type":"file","path":"a/../../outside.bin","size":1}])",
        R"([{"type":"file","path":"a\\..\\b","size":1}])",
        R"([{"type":"file","path":"a\u0000b","size":1}])",
        R"([{"type":"directory","path":".."}])",
        R"([{"type":"file","path":"","size":1}])",
    };
    for (const char* body : hostile) {
        servePage(200, body);
        auto error = catchError<DownloadError>([&] { list(); });
        ASSERT_TRUE(error) << body;
        EXPECT_EQ(error->errorCase(), DownloadError::Case::invalidResponse) << body;
    }
    // The refusal comes before the lister descends, so the bad folder is never requested.
    EXPECT_EQ(requestsTo("/tree/main/.."), 0u);
    // Excluded entries never reach the cache, so they do not matter.
    servePage(200, R"([{"type":"file","path":"../x","size":1},{"type":"file","path":"ok/..x/y..","size":1}])");
    // The filter sees the raw path before it is checked, so rejecting "../x" avoids the error. The
    // other path passes because segments are compared whole: "..x" and "y.." contain dots but are
    // not "..".
    auto files = list("", [](const std::string& p, bool) { return p != "../x"; });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "ok/..x/y..");
}

TEST_F(ListingTest, OfflineModeAndHexCheck) {
    HubConnection::offlineMode = true;
    auto blocked = catchError<DownloadError>([&] { list(); });
    ASSERT_TRUE(blocked);
    // The operation holds the request path without the host.
    EXPECT_EQ(blocked->operation(), "listTree(/api/models/o/r/tree/main)");
    EXPECT_TRUE(hub.requests().empty());

    // Upper-case digits count as non-hex, so an id must be in lower case to pass.
    EXPECT_TRUE(containsNonHexCharacter("ABC"));
    EXPECT_TRUE(containsNonHexCharacter("g"));
    EXPECT_TRUE(containsNonHexCharacter("a b"));
    // With no character to object to, an empty string passes; its length is not part of this
    // check.
    EXPECT_FALSE(containsNonHexCharacter(""));
    EXPECT_FALSE(containsNonHexCharacter("0123456789abcdef"));
}
