/*
 * Drives single download attempts, and the retry loop around them, against a fake hub that can
 * cut, delay or falsify its answers. An attempt keeps its state in two side files: the partial
 * bytes, and the validator that proves they belong to the resource now on the server. Together
 * they let the next attempt ask for the missing range; when they do not fit, the download starts
 * again at byte 0. Most tests prepare these files, inject a fault, run an attempt, then check the
 * bytes, the request headers and which side files remain. The last test calls the streaming layer
 * directly, with a server of its own.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "Vocalith/download/StreamingDownloadDelegate.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/http/UrlError.h"

using namespace vocalith;
using testsupport::readFile;
using testsupport::writeFile;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
using vocalith::testkit::FakeHub;

namespace {

// Holds one 1000-byte file on the hub and the paths of its two side files. Tests may repoint
// partial and etag before an attempt, as attempt reads them at each call.
class FileDownloadTest : public test::HubTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the lines below use its hub and dir.
        HubTest::SetUp();
        // The length matches the default expected size of attempt and failure; changing one
        // without the other makes good downloads count as a size mismatch.
        content = test::pattern(1000);
        hub.writeFile("o/r", "m/a.bin", content);
        cache = dir / "cache";
        // The attempt does not create the folder of its side files, so it has to exist beforehand.
        std::filesystem::create_directories(cache);
        partial = cache / "a.bin.partial";
        etag = cache / "a.bin.partial.etag";
    }

    // Runs exactly one attempt, with no retry and no progress callback. An expected size of 0
    // stands for a size that is not published. The number is the attempt's count, which shows up
    // in the resume message.
    std::filesystem::path attempt(std::int64_t expected = 1000, DownloadConfig config = {}, std::stop_token stop = {},
                                  int number = 1) {
        auto request = makeHubRequest(hub.fileUrl("o/r", "m/a.bin"));
        return DownloadUtils::downloadFileAttempt(number, "m/a.bin", request, {partial, etag}, expected, config, &client,
                                                  {}, stop);
    }
    // E is the type of error the test expects, and the result holds a copy of it for closer
    // checks.
    template <class E = DownloadError>
    std::optional<E> failure(std::int64_t expected = 1000, DownloadConfig config = {}, std::stop_token stop = {}) {
        return catchError<E>([&] { attempt(expected, config, stop); });
    }
    // Needs at least one recorded request, since back() on an empty vector is undefined. After an
    // attempt that sent two, this is the second.
    testsupport::HttpRequest lastResolve() const {
        auto all = hub.requests();
        return all.back();
    }
    // A partial file as an earlier, interrupted attempt left it.
    void leavePartial(std::size_t bytes, std::optional<std::string> validator) {
        // The bytes are a true prefix of the content, so a correct resume ends with exactly the
        // hub's file.
        writeFile(partial, content.substr(0, bytes));
        // With nullopt no validator is written, but one already on disk is not removed either.
        if (validator) writeFile(etag, *validator);
    }

    std::string content;
    std::filesystem::path cache, partial, etag;
};

}  // namespace

TEST_F(FileDownloadTest, FreshDownloadStoresNoValidatorOnceComplete) {
    EXPECT_EQ(attempt(), partial);
    EXPECT_EQ(readFile(partial), content);
    // A validator only serves a later resume, so none may remain beside a finished file.
    EXPECT_FALSE(std::filesystem::exists(etag));
    EXPECT_FALSE(lastResolve().hasHeader("Range"));
}

TEST_F(FileDownloadTest, ResumesAfterACutWithTheExactBytes) {
    // The answer breaks off after 400 of the 1000 bytes, which surfaces as a transient connection
    // error, and both side files stay for the next attempt.
    hub.inject(".*/a.bin", Fault::truncatedBody(400));
    auto cut = failure<platform::http::UrlError>();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->urlCode(), platform::http::UrlErrorCode::networkConnectionLost);
    EXPECT_TRUE(RetryPolicy::isTransient(*cut));
    EXPECT_EQ(readFile(partial), content.substr(0, 400));
    EXPECT_EQ(readFile(etag), hub.validatorOf("o/r", "m/a.bin"));

    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    auto request = makeHubRequest(hub.fileUrl("o/r", "m/a.bin"));
    EXPECT_EQ(DownloadUtils::downloadFileAttempt(2, "m/a.bin", request, {partial, etag}, 1000, {}, &client,
                                                 [&](std::int64_t n, std::int64_t total) { progress.emplace_back(n, total); }),
              partial);
    EXPECT_EQ(readFile(partial), content);
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.front().first, 400);  // counted from the resumed prefix
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{1000}, std::int64_t{1000}));
    auto resumed = lastResolve();
    // Byte offsets count from 0, so with 400 bytes on disk the first missing one is byte 400.
    // If-Range makes the server send that range only while the validator still matches, and the
    // whole file otherwise.
    EXPECT_EQ(resumed.header("Range"), "bytes=400-");
    EXPECT_EQ(resumed.header("If-Range"), hub.validatorOf("o/r", "m/a.bin"));
    EXPECT_EQ(log.sink().matching("Resuming m/a.bin from byte 400 (attempt 2)").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(etag));
}

TEST_F(FileDownloadTest, ResumesWithLastModifiedWhenThereIsNoStrongETag) {
    hub.setValidator(FakeHub::Validator::lastModified);
    hub.inject(".*/a.bin", Fault::truncatedBody(300));
    EXPECT_TRUE(failure<platform::http::UrlError>());
    EXPECT_EQ(readFile(etag), hub.validatorOf("o/r", "m/a.bin"));
    EXPECT_EQ(attempt(), partial);
    EXPECT_EQ(readFile(partial), content);
    EXPECT_EQ(lastResolve().header("Range"), "bytes=300-");

    // A weak tag is no validator: nothing is kept, so the next attempt starts over.
    hub.setValidator(FakeHub::Validator::weakETag);
    // The completed file of the attempt above is removed, so this cut starts from an empty state.
    std::filesystem::remove(partial);
    hub.inject(".*/a.bin", Fault::truncatedBody(300));
    EXPECT_TRUE(failure<platform::http::UrlError>());
    EXPECT_FALSE(std::filesystem::exists(etag));
    EXPECT_EQ(attempt(), partial);
    EXPECT_FALSE(lastResolve().hasHeader("Range"));
    EXPECT_EQ(readFile(partial), content);
}

TEST_F(FileDownloadTest, ChangedResourceIsRewrittenFromTheStart) {
    leavePartial(500, "\"old\"");
    EXPECT_EQ(attempt(), partial);  // If-Range does not match: the hub answers 200
    EXPECT_EQ(lastResolve().header("If-Range"), "\"old\"");
    EXPECT_EQ(readFile(partial), content);

    leavePartial(500, hub.validatorOf("o/r", "m/a.bin"));
    // The validator matches this time, but the answer is the whole body despite the Range header.
    // Appending it would give 500 + 1000 = 1500 bytes, so the partial file has to be overwritten.
    hub.inject(".*/a.bin", Fault::rangeIgnored());
    EXPECT_EQ(attempt(), partial);
    EXPECT_EQ(readFile(partial), content);
}

TEST_F(FileDownloadTest, RangeStartingElsewhereIsNeverSpliced) {
    leavePartial(500, hub.validatorOf("o/r", "m/a.bin"));
    // The range in the answer does not begin at the requested byte 500. Joining it to the prefix
    // would corrupt the file without any network error.
    hub.inject(".*/a.bin", Fault::rangeFromZero());
    EXPECT_EQ(attempt(), partial);
    EXPECT_EQ(readFile(partial), content);
    auto requests = hub.requests();
    // Both requests come from the single attempt call: the refused range is followed at once by a
    // plain request for the whole file, with no help from the retry loop.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=500-");
    EXPECT_FALSE(requests[1].hasHeader("Range"));
    // If-Range has a meaning only together with Range, so both headers must go.
    EXPECT_FALSE(requests[1].hasHeader("If-Range"));
}

TEST_F(FileDownloadTest, SideFilesAreResetWhenTheyCannotBeTrusted) {
    leavePartial(500, std::nullopt);  // no validator
    EXPECT_EQ(attempt(), partial);
    EXPECT_FALSE(lastResolve().hasHeader("Range"));
    EXPECT_EQ(readFile(partial), content);

    // The validator is trimmed before use; white space alone counts as none, and the prefix is not
    // resumed.
    leavePartial(500, " \n\t");  // only white space
    EXPECT_EQ(attempt(), partial);
    EXPECT_FALSE(lastResolve().hasHeader("Range"));

    // Complete already: accepted without a request.
    hub.clearRequests();
    leavePartial(1000, "\"v\"");
    EXPECT_EQ(attempt(), partial);
    EXPECT_TRUE(hub.requests().empty());
    // The leftover validator is cleared even on this path, where nothing was downloaded.
    EXPECT_FALSE(std::filesystem::exists(etag));

    // Larger than published: thrown away and fetched again.
    writeFile(partial, content + "extra");
    writeFile(etag, "\"v\"");
    EXPECT_EQ(attempt(), partial);
    // The file holds 1005 bytes against a published 1000, so no range could complete it, and one
    // full request replaces it.
    EXPECT_EQ(hub.requests().size(), 1u);
    EXPECT_EQ(readFile(partial), content);
}

TEST_F(FileDownloadTest, StatusesBecomeTheirErrors) {
    leavePartial(500, "\"v\"");
    // A refused range means the prefix itself is of no use. Both side files go, or the next
    // attempt would ask for the same range again.
    hub.inject(".*/a.bin", Fault::withStatus(416));
    auto rejected = failure();
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->reason(), "server rejected resume range (416)");
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(etag));

    leavePartial(500, "\"v\"");
    hub.inject(".*/a.bin", Fault::withStatus(404));
    auto missing = failure();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), DownloadError::Case::downloadFailed);
    // The HTTP status travels as the code of an underlying error in the domain "HTTP". That pair
    // makes the 500 below transient, while a 404 is not.
    EXPECT_EQ(missing->underlyingError()->domain(), "HTTP");
    EXPECT_EQ(missing->underlyingError()->code(), 404);
    EXPECT_EQ(readFile(partial), content.substr(0, 500));  // kept for a later resume

    hub.inject(".*/a.bin", Fault::withStatus(500));
    EXPECT_TRUE(RetryPolicy::isTransient(*failure()));

    hub.inject(".*/a.bin", Fault::rateLimited(429));
    auto limited = failure();
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->statusCode(), 429);
    EXPECT_EQ(limited->message(), "Rate limited while downloading m/a.bin (HTTP 429)");

    // With a Retry-After value the same kind of failure arrives wrapped in a RetryAfterHint, which
    // carries the 7 seconds; the 429 above, injected without one, comes as a bare DownloadError.
    hub.inject(".*/a.bin", Fault::rateLimited(503, "7"));
    auto hint = failure<RetryPolicy::RetryAfterHint>();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->retryAfter(), 7.0);
    EXPECT_EQ(hint->underlyingError()->description(),
              "Hugging Face rate limit encountered: Rate limited while downloading m/a.bin (HTTP 503)");
    // The 404, 500, 429 and 503 answers have all passed by now, and none may have touched the
    // prefix or its validator.
    EXPECT_EQ(readFile(partial), content.substr(0, 500));
    EXPECT_EQ(readFile(etag), "\"v\"");
}

TEST_F(FileDownloadTest, BadBodiesAreRefusedAndRemoved) {
    // Each row gives one reason for refusal. The second page is labelled as binary and has no
    // expected size, so neither the Content-Type nor the length can betray it, and the check of
    // the first bytes must. The last row is a single byte short, 999 against 1000.
    struct Case {
        Fault fault;
        std::int64_t expected;
        const char* reason;
    } cases[] = {
        {Fault::htmlPage(), 1000, "server returned Content-Type: text/html; charset=utf-8"},
        {Fault::htmlPage("application/octet-stream"), 0, "response body begins with HTML markup"},
        {Fault::emptyBody(), 1000, "empty file"},
        {Fault::withStatus(200, std::string(999, 'q'), "application/octet-stream"), 1000,
         "size mismatch (expected 1000 bytes, got 999)"},
    };
    for (const auto& c : cases) {
        hub.inject(".*/a.bin", c.fault);
        auto error = failure(c.expected);
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->reason(), c.reason);
        // A bad body may be retried, and since both side files are gone the retry begins at byte 0
        // and does not build on the bad bytes.
        EXPECT_TRUE(RetryPolicy::isTransient(*error));
        EXPECT_FALSE(std::filesystem::exists(partial));
        EXPECT_FALSE(std::filesystem::exists(etag));
    }
    // Without a published size a short body cannot be told apart, and is accepted.
    hub.inject(".*/a.bin", Fault::withStatus(200, "short", "application/octet-stream"));
    EXPECT_EQ(attempt(0), partial);
}

TEST_F(FileDownloadTest, StalledTransferIsCancelledAndKeepsWhatArrived) {
    // A window long enough that the first bytes arrive first, even on a slow sanitizer build.
    hub.inject(".*/a.bin", Fault::slowTrickle(10, std::chrono::milliseconds(100), 400));
    // The fields are the timeout, the minimum bytes per window, the window in seconds and the
    // number of concurrent files. The file has only 1000 bytes, so the demand for 1000000 in a
    // second cannot be met, and a transfer that outlasts the window is a stall.
    DownloadConfig config{60.0, 1000000, 1.0, 1};
    auto stalled = failure(1000, config);
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->errorCase(), DownloadError::Case::stalled);
    EXPECT_EQ(stalled->window(), 1.0);
    EXPECT_EQ(log.sink().matching("Download of m/a.bin stalled (<1000000 bytes in 1s); cancelling for retry.").size(), 1u);
    // Unlike a bad body, a stall says nothing against the bytes received, so they and the
    // validator stay for a resume.
    EXPECT_GT(DownloadUtils::fileSize(partial), 0);
    EXPECT_TRUE(std::filesystem::exists(etag));

    // Enough bytes in every window: no stall.
    hub.inject(".*/a.bin", Fault::slowTrickle(100, std::chrono::milliseconds(5), 400));
    DownloadConfig loose{60.0, 1, 30.0, 1};  // a byte in every 30 s: no stall of a busy machine trips it
    // Drops the prefix kept by the stall, so that the whole file passes through the second
    // configuration.
    std::filesystem::remove(partial);
    EXPECT_EQ(attempt(1000, loose), partial);
    EXPECT_EQ(readFile(partial), content);
}

TEST_F(FileDownloadTest, CancellationBeforeAndDuringTheTransfer) {
    std::stop_source before;
    before.request_stop();
    // A stop requested beforehand ends in a CancellationError with no request sent. One that
    // arrives during the transfer, as below, ends in a UrlError instead, and isCancellation has to
    // recognise both.
    EXPECT_TRUE(failure<platform::CancellationError>(1000, {}, before.get_token()));
    EXPECT_TRUE(hub.requests().empty());

    hub.inject(".*/a.bin", Fault::slowTrickle(10, std::chrono::milliseconds(20), 400));
    std::stop_source during;
    std::thread canceller;
    auto request = makeHubRequest(hub.fileUrl("o/r", "m/a.bin"));
    try {
        DownloadUtils::downloadFileAttempt(
            1, "m/a.bin", request, {partial, etag}, 1000, {}, &client,
            [&](std::int64_t, std::int64_t) {
                // Progress may be reported many times, but the thread is joinable from its first
                // start, so the stop is requested once. It is requested from another thread while
                // the transfer is running.
                if (!canceller.joinable()) canceller = std::thread([&] { during.request_stop(); });
            },
            during.get_token());
        // ADD_FAILURE lets the test run on to the join below. FAIL would return here, and
        // destroying a thread that is still joinable ends the whole program.
        ADD_FAILURE() << "not cancelled";
    } catch (const platform::http::UrlError& e) {
        EXPECT_TRUE(RetryPolicy::isCancellation(e));
        EXPECT_FALSE(RetryPolicy::isTransient(e));
    }
    // The thread exists only if progress was reported at least once, as join throws on a thread
    // that was never started.
    canceller.join();
    EXPECT_GT(DownloadUtils::fileSize(partial), 0);  // kept for the next attempt
}

TEST_F(FileDownloadTest, RetryLoopResumesAcrossCutsAndRateLimits) {
    // The faults are met in this order, one per attempt: a cut after 100 bytes, a rate limit that
    // asks for 3 seconds, and a dropped connection. The fourth and last permitted attempt gets a
    // proper answer.
    hub.inject(".*/a.bin", Fault::truncatedBody(100));
    hub.inject(".*/a.bin", Fault::rateLimited(429, "3"));
    hub.inject(".*/a.bin", Fault::droppedConnection());
    std::vector<double> waits;
    auto request = makeHubRequest(hub.fileUrl("o/r", "m/a.bin"));
    // The last argument stands in for the sleep: it records each wait and returns at once, so the
    // test takes no real time.
    auto result = DownloadUtils::retryWithBackoff(
        "m/a.bin", 4, 1.0, AppLogger("DownloadUtils"),
        [&](int n) {
            return DownloadUtils::downloadFileAttempt(n, "m/a.bin", request, {partial, etag}, 1000, {}, &client);
        },
        {}, [&](std::chrono::duration<double> d, std::stop_token) { waits.push_back(d.count()); });
    EXPECT_EQ(result, partial);
    EXPECT_EQ(readFile(partial), content);
    // From a base of 1.0 the waits double: 1, 2, 4. The second follows the rate limit, whose 3
    // seconds take the place of the 2. The third is 1.0 * 2 * 2 = 4.0, so the hint does not carry
    // over into later waits.
    EXPECT_EQ(waits, (std::vector<double>{1.0, 3.0, 4.0}));
}

TEST_F(FileDownloadTest, FileSystemFailuresAreReportedAsThemselves) {
    // This folder is never created, so the partial file cannot be opened for writing.
    partial = cache / "no-such-folder" / "a.bin.partial";
    etag = cache / "no-such-folder" / "a.bin.partial.etag";
    auto error = failure<std::filesystem::filesystem_error>();
    ASSERT_TRUE(error);
    // The error keeps its standard library type and is not wrapped in a DownloadError. It counts
    // as neither transient nor a cancellation.
    EXPECT_FALSE(RetryPolicy::isTransient(std::make_exception_ptr(*error)));
    EXPECT_FALSE(RetryPolicy::isCancellation(std::make_exception_ptr(*error)));
}

TEST_F(FileDownloadTest, OfflineModeTouchesNothing) {
    leavePartial(500, "\"v\"");
    HubConnection::offlineMode = true;
    auto blocked = failure();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->operation(), "download(m/a.bin)");
    // The offline check has to come before both the request and any handling of the side files, so
    // the prefix is still there once the network is allowed again.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(readFile(partial), content.substr(0, 500));
    EXPECT_EQ(readFile(etag), "\"v\"");
}

TEST(StreamingDownload, ExpectedTotalComesFromContentRangeElseFromTheLength) {
    testsupport::LocalHttpServer server;
    server.route("GET", "/range", [](const testsupport::HttpRequest& req) {
        auto r = testsupport::HttpResponse::text(206, std::string(500, 'r'), "application/octet-stream");
        // The range 500-999 includes both ends, so it matches the 500-byte body. With "*" the
        // server withholds the total, which must then be worked out as offset plus length: 500 +
        // 500 = 1000.
        return r.header("Content-Range", req.params.count("star") ? "bytes 500-999/*" : "bytes 500-999/1000");
    });
    server.route("GET", "/chunked", [](const testsupport::HttpRequest&) {
        testsupport::HttpResponse r;
        // The body is written piece by piece with no length announced, so the total cannot be
        // known and is reported as -1.
        r.stream = [](testsupport::HttpSink& sink) { return sink.write("abc"); };
        return r;
    });
    server.route("GET", "/missing", [](const testsupport::HttpRequest&) {
        return testsupport::HttpResponse::text(404, "not here");
    });
    testsupport::TempDir dir;
    platform::http::HttpClient client;
    // In this table a total of 0 marks the row that ends in an error status, for which no progress
    // is expected.
    struct Case {
        std::string path;
        std::int64_t offset;
        std::int64_t total;
        std::size_t fileSize;
    } cases[] = {
        {"/range", 500, 1000, 1000}, {"/range?star=1", 500, 1000, 1000}, {"/chunked", 0, -1, 3}, {"/missing", 0, 0, 500},
    };
    for (const auto& c : cases) {
        const auto file = dir / "f.partial";
        // All rows share one file name, so the 500 old bytes are written again for each. A range
        // is appended to them and gives 1000, whereas the chunked answer at offset 0 replaces them
        // and leaves 3.
        writeFile(file, std::string(500, 'p'));  // what an earlier attempt left
        platform::http::Request request;
        request.url = server.baseUrl() + c.path;
        std::vector<std::int64_t> totals;
        auto response = StreamingDownloadDelegate::streamDownload(
            request, file, c.offset, "f", {}, client, [&](std::int64_t, std::int64_t total) { totals.push_back(total); });
        EXPECT_EQ(std::filesystem::file_size(file), c.fileSize) << c.path;
        if (c.total != 0) {
            ASSERT_FALSE(totals.empty()) << c.path;
            EXPECT_EQ(totals.back(), c.total) << c.path;
        } else {
            // At this layer an error status is returned and not thrown. Its body must not reach
            // the file, or the text of the 404 would become part of a later resume.
            EXPECT_EQ(response.status, 404);
            EXPECT_TRUE(totals.empty());
            EXPECT_EQ(readFile(file), std::string(500, 'p'));
        }
    }
}
