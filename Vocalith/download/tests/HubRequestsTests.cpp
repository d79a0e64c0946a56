/*
 * Checks the request-side helpers of the downloader in two stages. The first tests call token
 * lookup, header parsing and HTML detection on plain values, with no server involved. The
 * FetchFileTest cases then run whole fetches against the fixture's fake hub. There a test queues
 * faults by URL pattern, each failing request uses one up, and the next request sees the following
 * fault or the real file. Environment variables and the offline switch are process-wide state, so
 * a test sets them before the call that reads them.
 */
#include <gtest/gtest.h>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/download/AuthorisedFetch.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/RetryPolicy.h"

using namespace vocalith;
using platform::http::Response;
using vocalith::test::catchError;
using vocalith::testkit::Fault;

namespace {

Response withHeader(std::string name, std::string value) {
    Response r;
    r.status = 200;
    r.headers.emplace_back(std::move(name), std::move(value));
    return r;
}

// The proxy variables never reach the shared session of these tests.
const bool noProxies = [] {
    ::unsetenv("http_proxy");
    ::unsetenv("https_proxy");
    // The lambda runs as a namespace-scope initialiser, so the environment is already changed when
    // the first test body sends a request.
    return true;
}();

}  // namespace

TEST(HubRequests, TokenComesFromTheFirstDefinedVariableEvenWhenEmpty) {
    test::ScopedEnv env;
    // All three are cleared first, because a token set on the developer's machine would otherwise
    // decide the result.
    env.set("HF_TOKEN", std::nullopt).set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("HUGGINGFACEHUB_API_TOKEN", std::nullopt);
    EXPECT_FALSE(hubAccessToken());
    // From here the variables are set from lowest to highest precedence and none is cleared again,
    // so each expectation shows the newest one outranking those below it.
    env.set("HUGGINGFACEHUB_API_TOKEN", "third");
    EXPECT_EQ(hubAccessToken(), "third");
    env.set("HUGGING_FACE_HUB_TOKEN", "second");
    EXPECT_EQ(hubAccessToken(), "second");
    // Defined but empty still counts as defined: it hides "second" instead of falling through to
    // it.
    env.set("HF_TOKEN", "");
    EXPECT_EQ(hubAccessToken(), "");
    // The header is present with nothing after the space, which differs from the absent header of
    // a process with no token.
    EXPECT_EQ(hubAuthorization("https://hub.example/x"), "Bearer ");
}

TEST(HubRequests, TokenTravelsOnlyEncryptedOrToThisMachine) {
    test::ScopedEnv env;
    env.set("HF_TOKEN", "tok");
    EXPECT_EQ(hubAuthorization("https://hub.example/x"), "Bearer tok");
    // Plain http is accepted here because the host is the loopback address; the port plays no
    // part.
    EXPECT_EQ(hubAuthorization("http://127.0.0.1:8080/x"), "Bearer tok");
    EXPECT_EQ(hubAuthorization("http://localhost/x"), "Bearer tok");
    EXPECT_FALSE(hubAuthorization("http://hub.example/x"));
    // The host merely starts with the loopback digits and is really a name under hub.example.
    // Comparing a prefix instead of the whole host would send the token there in clear text.
    EXPECT_FALSE(hubAuthorization("http://127.0.0.1.hub.example/x"));
}

TEST(HubRequests, RetryAfterReadsSecondsAndHttpDates) {
    // A fixed clock makes the date rows exact: 22:13:50 is 30 seconds after it, while 22:00:00 is
    // already past and gives 0.
    const auto now = std::chrono::system_clock::from_time_t(1700000000);  // Tue, 14 Nov 2023 22:13:20 GMT
    struct Case {
        const char* value;
        // The wait, or nullopt when the value can't be read. Numbers below zero clamp to 0 and
        // exponents are accepted, but the whole string must match: a space on either side, or a
        // date without GMT, makes it unreadable.
        std::optional<double> seconds;
    } cases[] = {
        {"12", 12.0}, {"1.5", 1.5}, {"-3", 0.0}, {"1e1", 10.0}, {"12 ", std::nullopt}, {" 12", std::nullopt},
        {"", std::nullopt}, {"soon", std::nullopt}, {"Tue, 14 Nov 2023 22:13:50 GMT", 30.0},
        {"Tue, 14 Nov 2023 22:00:00 GMT", 0.0}, {"Tue, 14 Nov 2023 22:13:50", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRetryAfter(withHeader("Retry-After", c.value), now), c.seconds) << c.value;
    // A missing header gives the same answer as an unreadable one.
    EXPECT_FALSE(parseRetryAfter(Response{}, now));
}

TEST(HubRequests, NextPageComesFromTheRelNextEntry) {
    struct Case {
        const char* link;
        // rel is compared without regard to case and as a list of space-separated words, so "prev
        // next" matches and "nextpage" does not. The first matching entry decides: when its target
        // is no URL the result is nullopt, even though a usable entry follows.
        std::optional<std::string> next;
    } cases[] = {
        {R"(<https://h/p1>; rel="prev", <https://h/p3>; rel="next")", "https://h/p3"},
        {R"(<https://h/p3>; REL="NEXT")", "https://h/p3"},
        {R"(<https://h/p3>; rel="prev next")", "https://h/p3"},
        {R"(<https://h/p3>; rel=next)", "https://h/p3"},
        {R"(<https://h/p3>; rel="nextpage")", std::nullopt},
        {R"(<not a url>; rel="next", <https://h/p4>; rel="next")", std::nullopt},
        {R"(<https://h/p1>; rel="prev")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(nextPageURL(withHeader("Link", c.link)), c.next) << c.link;
}

TEST(HubRequests, HtmlIsRecognisedAndRejectedWithASnippet) {
    // Leading white space is skipped and the tag's case is ignored.
    EXPECT_TRUE(looksLikeHTML("  <HTML><body>"));
    EXPECT_TRUE(looksLikeHTML("\n<!DOCTYPE html>"));
    // An XML declaration counts as markup too.
    EXPECT_TRUE(looksLikeHTML("<?xml version=\"1.0\"?>"));
    EXPECT_FALSE(looksLikeHTML(R"([{"path":"a"}])"));
    EXPECT_FALSE(looksLikeHTML(std::string(600, ' ') + "<html>"));  // beyond the first 512 bytes

    EXPECT_NO_THROW(rejectHTMLBody(R"([{"type":"file"}])", "sub"));
    const std::string page = "  <div>" + std::string(200, 'x') + "</div>";
    auto error = catchError<DownloadError>([&] { rejectHTMLBody(page, "sub"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DownloadError::Case::htmlErrorResponse);
    // The snippet is trimmed at the front and then cut to 100 characters: 5 for the tag and 95 of
    // the 200 x's.
    EXPECT_EQ(error->snippet(), "<div>" + std::string(95, 'x'));
    // Not valid UTF-8: only a real document start counts, with an empty snippet.
    auto invalid = catchError<DownloadError>([] { rejectHTMLBody("<html>\xff\xfe", "p"); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->snippet(), "");
    EXPECT_NO_THROW(rejectHTMLBody("<b>\xff", "p"));
}

// These go through the process-wide session, which outlives each test's hub.
class FetchFileTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // A kept-alive connection in the shared session could otherwise point at the hub of a test
        // that has already finished.
        hub.setKeepAlive(false);
    }
};

TEST_F(FetchFileTest, AttemptChecksStatusEmptinessAndMarkup) {
    hub.writeFile("o/r", "voices/af.bin", "voice");
    const auto url = hub.fileUrl("o/r", "voices/af.bin");
    auto request = makeHubRequest(url);
    // The plain success comes first, so the failures below can be put down to their faults and not
    // to the URL or the request.
    EXPECT_EQ(DownloadUtils::fetchFileAttempt(1, "voices/af.bin", client, request), "voice");

    // Queues one fault and spends it on a single attempt, which leaves the hub healthy for the
    // next call. The attempt never retries by itself, so the text belongs to exactly this fault.
    auto reasonOf = [&](Fault fault) {
        hub.inject(".*/af.bin", fault);
        auto e = catchError<DownloadError>([&] { DownloadUtils::fetchFileAttempt(1, "voices/af.bin", client, request); });
        return e ? e->errorDescription() : std::string("no error");
    };
    EXPECT_EQ(reasonOf(Fault::emptyBody()),
              "Downloaded artifact for voices/af.bin is invalid (empty file); refusing to cache it.");
    // The declared type is harmless here, so the body alone gives the page away.
    EXPECT_EQ(reasonOf(Fault::htmlPage("application/octet-stream")),
              "Downloaded artifact for voices/af.bin is invalid (response body begins with HTML markup); refusing to "
              "cache it.");
    // The type is matched without regard to case and reported in lower case. The header is named
    // as the reason rather than the markup.
    EXPECT_EQ(reasonOf(Fault::htmlPage("Text/HTML; charset=UTF-8")),
              "Downloaded artifact for voices/af.bin is invalid (server returned Content-Type: text/html; "
              "charset=utf-8); refusing to cache it.");
    EXPECT_EQ(reasonOf(Fault::withStatus(404)),
              "Failed to download voices/af.bin: The operation couldn\u2019t be completed. (HTTP error 404.)");
    EXPECT_EQ(reasonOf(Fault::rateLimited(429)),
              "Hugging Face rate limit encountered: Rate limited while fetching voices/af.bin (HTTP 429)");

    // With a Retry-After value the rate limit arrives wrapped in a hint that carries the delay;
    // the 429 above had none and came as a bare DownloadError.
    hub.inject(".*/af.bin", Fault::rateLimited(503, "7"));
    try {
        DownloadUtils::fetchFileAttempt(1, "voices/af.bin", client, request);
        FAIL();
    } catch (const RetryPolicy::RetryAfterHint& hint) {
        EXPECT_EQ(hint.retryAfter(), 7.0);
        EXPECT_EQ(hint.underlyingError()->description(),
                  "Hugging Face rate limit encountered: Rate limited while fetching voices/af.bin (HTTP 503)");
    }
}

TEST_F(FetchFileTest, RetriesTransientFailuresAndSendsTheTokenOnlyWhereItMaySee) {
    env.set("HF_TOKEN", "tok");
    hub.writeFile("o/r", "manifest.json", R"({"v":1})");
    hub.inject(".*/manifest.json", Fault::withStatus(500));
    hub.inject(".*/manifest.json", Fault::rateLimited(429, "2"));
    std::vector<double> waits;
    // Records the requested waits and returns at once, so the retries cost no time.
    auto sleep = [&](std::chrono::duration<double> d, std::stop_token) { waits.push_back(d.count()); };
    EXPECT_EQ(DownloadUtils::fetchFile(hub.fileUrl("o/r", "manifest.json"), "manifest", 4, 1.0, {}, sleep), R"({"v":1})");
    // The first wait is the minimum backoff, 1.0. The second is 2.0, where the doubled backoff and
    // the server's delay agree.
    EXPECT_EQ(waits, (std::vector<double>{1.0, 2.0}));
    for (const auto& r : hub.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer tok");

    // A redirect to another host loses the token.
    testsupport::LocalHttpServer elsewhere;
    // The connection is closed for the same reason as the hub's: the shared session outlives this
    // server.
    elsewhere.route("GET", "/m.json", [](const auto&) {
        return testsupport::HttpResponse::text(200, "{}").header("Connection", "close");
    });
    hub.inject(".*/manifest.json", Fault::redirect(elsewhere.baseUrl() + "/m.json"));
    // With a single attempt allowed, the body must have come through the redirect and not from a
    // retry.
    EXPECT_EQ(DownloadUtils::fetchFile(hub.fileUrl("o/r", "manifest.json"), "manifest", 1, 1.0), "{}");
    ASSERT_EQ(elsewhere.requestCount(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].hasHeader("Authorization"));

    // Not transient: one attempt, no wait.
    waits.clear();
    auto missing = catchError<DownloadError>(
        [&] { DownloadUtils::fetchFile(hub.fileUrl("o/r", "nothing.json"), "nothing", 4, 1.0, {}, sleep); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), DownloadError::Case::downloadFailed);
    EXPECT_TRUE(waits.empty());
}

TEST_F(FetchFileTest, RawFetchReturnsWhatCameAndOfflineModeBlocksBoth) {
    // Unlike fetchFile, a 404 is handed back with its status and body instead of being thrown.
    auto raw = DownloadUtils::fetchWithAuth(hub.fileUrl("o/r", "absent.json"));
    EXPECT_EQ(raw.response.status, 404);
    EXPECT_FALSE(raw.body.empty());

    HubConnection::offlineMode = true;
    // Forgets the 404 request above, so the closing check proves that the blocked calls sent
    // nothing.
    hub.clearRequests();
    auto a = catchError<DownloadError>([&] { DownloadUtils::fetchFile(hub.fileUrl("o/r", "x"), "voices/af.bin", 3, 1.0); });
    ASSERT_TRUE(a);
    // The operation names the label passed in, while fetchWithAuth, which takes no label, names
    // the full URL.
    EXPECT_EQ(a->operation(), "fetchFile(voices/af.bin)");
    const auto url = hub.fileUrl("o/r", "x");
    auto b = catchError<DownloadError>([&] { DownloadUtils::fetchWithAuth(url); });
    ASSERT_TRUE(b);
    EXPECT_EQ(b->errorDescription(), "Vocalith offline mode: fetchWithAuth(" + url + ") blocked");
    EXPECT_TRUE(hub.requests().empty());
}
