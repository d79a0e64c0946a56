/*
 * Runs IntegrationStore::deliver against a local HTTP server and checks both what arrived there
 * and the Delivery record it returns. DeliveryTest serves one scripted outcome per request to
 * /hook, while the inherited clock makes the retry waits instant and the timestamps exact.
 * Signatures are compared with what the openssl program computes, so the check does not lean on
 * the code under test. The cancelling test is the exception on time: it uses the standard
 * environment with its real clock and sleep.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <set>

#include "IntegrationsFixture.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/Wait.h"

using namespace ostrel;
using namespace std::chrono;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

namespace {

constexpr int cut = -1;  // the receiver drops the connection before its answer is complete

// What the openssl command line makes of the message a receiver checks.
std::string opensslSignature(const std::string& secret, const std::string& timestamp, const std::string& body) {
    // The message goes through a file, so openssl digests the exact bytes of the body with no
    // command-line quoting or length limit in between.
    testsupport::TempDir d;
    testsupport::writeFile(d / "message", timestamp + "." + body);
    auto result = testsupport::runProcess({"openssl", "dgst", "-sha256", "-hmac", secret, (d / "message").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // openssl prints a label, "= " and then the digest. The last match is taken because the label
    // holds the file's path.
    auto at = result.output.rfind("= ");
    // The empty result cannot equal a "sha256=" header that carries a digest, so the caller's
    // comparison fails too.
    if (at == std::string::npos) return "";
    auto hex = result.output.substr(at + 2);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    return hex;
}

Meeting sampleMeeting() {
    Meeting m;
    m.id = *UUID::fromString("11111111-2222-3333-4444-555555555555");
    m.title = "Weekly sync";
    m.startedAt = sys_days(2025y / March / 4) + hours(9);
    m.endedAt = m.startedAt + minutes(30);
    m.summary = "## Summary\n- shipped";
    m.transcript = {{UUID(), 0, 2.5, "Me", "Hello"}};
    return m;
}

}  // namespace

class DeliveryTest : public IntegrationsTest {
protected:
    // The base part comes first, as it installs the keychain that the delivery reads its secret
    // from. The item name, "webhook-" and the integration's id, has to match the one the delivery
    // looks up.
    void SetUp() override {
        IntegrationsTest::SetUp();
        integration.url = server.baseUrl() + "/hook";
        keychain->write("webhook-" + integration.id.uuidString(), secret);
        server.route("POST", "/hook", [this](const HttpRequest&) {
            // Takes the next scripted outcome; requests past the end of the list get 200, so a
            // test that sets no outcomes sees a plain success.
            std::size_t n = served++;
            int status = n < outcomes.size() ? outcomes[n] : 200;
            if (status != cut) return HttpResponse::text(status, status == 204 ? "" : "answer body is not read");
            HttpResponse r = HttpResponse::text(200, "");
            // Promises 100 bytes and then ends the stream without sending them, so the client sees
            // the connection drop in the middle of an answer.
            r.declaredLength = 100;
            r.stream = [](testsupport::HttpSink&) { return false; };
            return r;
        });
    }

    // Only notesReady is listed, yet other tests deliver transcribed through it: deliver() itself
    // does not filter by this list.
    Integration integration{UUID(), "Team hook", "", {WebhookEvent::notesReady}, true, true};
    std::string secret = IntegrationStore::newSecret();
    testsupport::LocalHttpServer server;
    std::vector<int> outcomes;
    // Index of the next outcome. It is atomic so that the handler can count on another thread than
    // the one that resets it.
    std::atomic<std::size_t> served{0};
};

// Each case fixes the answers and expects the number of requests, the waits between them and the
// final record. 429, 500, 502, 503 and a lost connection are tried again, up to four attempts in
// all; 200, 204, 301 and 404 end the delivery at once.
TEST_F(DeliveryTest, RetryMatrixWithSignaturesCheckedByOpenssl) {
    struct Case {
        std::vector<int> outcomes;
        std::size_t requests;
        std::vector<int> waits;
        std::optional<int> status;
        std::optional<std::string> error;
    };
    const std::string lost = "The network connection was lost.";
    // Status and error are kept apart. In {503, cut, cut, cut} the record still holds the 503 of
    // the first attempt next to the error of the last, whereas {cut, 200} ends with no error
    // because a later answer clears it. A 404 counts as an answer too, so it leaves a status and
    // no error.
    const Case cases[] = {
        {{503, 503, 503, 503}, 4, {5, 30, 120}, 503, std::nullopt},
        {{429, 200}, 2, {5}, 200, std::nullopt},
        {{500, 502, 204}, 3, {5, 30}, 204, std::nullopt},
        {{404}, 1, {}, 404, std::nullopt},
        {{200}, 1, {}, 200, std::nullopt},
        {{301}, 1, {}, 301, std::nullopt},
        {{503, cut, cut, cut}, 4, {5, 30, 120}, 503, lost},
        {{cut, cut, cut, cut}, 4, {5, 30, 120}, std::nullopt, lost},
        {{cut, 200}, 2, {5}, 200, std::nullopt},
    };
    IntegrationStore store(environment());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.outcomes));
        outcomes = c.outcomes;
        // Without this reset the next case would go on reading its outcomes where the last one
        // stopped.
        served = 0;
        waits.clear();
        server.clearRequests();
        // The clock is not reset between cases, so the expected timestamps are counted from here.
        const Date started = clock;

        Delivery record = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.error, c.error);
        EXPECT_EQ(record.integration, "Team hook");
        EXPECT_EQ(record.event, "meeting.notes_ready");
        EXPECT_EQ(waits, c.waits);
        // Only the waits move the clock, so four attempts end 5 + 30 + 120 = 155 seconds after the
        // start.
        EXPECT_EQ(record.at, clock) << "the time the last attempt ended";

        auto requests = server.requests();
        // Has to stop the test on a mismatch, because the loop below indexes the expected waits by
        // request number.
        ASSERT_EQ(requests.size(), c.requests);
        std::set<std::string> timestamps, signatures;
        int waited = 0;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto& r = requests[i];
            // Adds up the waits before this attempt: with 5, 30 and 120 the four timestamps lie 0,
            // 5, 35 and 155 seconds after the start.
            if (i > 0) waited += c.waits[i - 1];
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            EXPECT_EQ(r.header("User-Agent"), "Ostrel/2.3");
            EXPECT_EQ(r.header("X-Trelisk-Event"), "meeting.notes_ready");
            EXPECT_EQ(r.header("X-Trelisk-Attempt"), std::to_string(i + 1));
            EXPECT_EQ(r.header("X-Trelisk-Delivery"), requests[0].header("X-Trelisk-Delivery"));
            EXPECT_EQ(r.body, requests[0].body) << "the same bytes in every attempt";
            const auto timestamp = r.header("X-Trelisk-Timestamp");
            EXPECT_EQ(timestamp, std::to_string(duration_cast<seconds>(started.time_since_epoch()).count() + waited));
            // The signature covers the timestamp as well as the body, so it has to be recomputed
            // for each attempt although the body stays the same.
            EXPECT_EQ(r.header("X-Trelisk-Signature"), "sha256=" + opensslSignature(secret, timestamp, r.body));
            timestamps.insert(timestamp);
            signatures.insert(r.header("X-Trelisk-Signature"));
        }
        // The sets drop duplicates, so equal sizes mean that no two attempts shared a timestamp or
        // a signature.
        EXPECT_EQ(timestamps.size(), requests.size());
        EXPECT_EQ(signatures.size(), requests.size());
        auto document = nlohmann::json::parse(requests[0].body);
        EXPECT_EQ(document["delivery_id"], requests[0].header("X-Trelisk-Delivery"));
    }
}

TEST_F(DeliveryTest, AFailedConnectionIsRetriedAndReported) {
    // Nothing is expected to listen on port 1, so the connection is refused at once. No answer
    // ever arrives, which is why the record has no status.
    integration.url = "http://127.0.0.1:1/hook";
    Delivery record = IntegrationStore(environment()).deliver(WebhookEvent::transcribed, sampleMeeting(), integration);
    EXPECT_EQ(record.error, "Could not connect to the server.");
    EXPECT_FALSE(record.status);
    EXPECT_EQ(waits, (std::vector<int>{5, 30, 120}));
}

TEST_F(DeliveryTest, OnlyHttpsOrTheLoopbackNamesAreSentTo) {
    IntegrationStore store(environment());
    struct Case {
        std::string url;
        bool accepted;
    };
    const Case cases[] = {
        {server.baseUrl() + "/hook", true},
        {"http://localhost:" + std::to_string(server.port()) + "/hook", true},
        {"http://example.com/hook", false},
        {"http://127.0.0.2/hook", false},
        {"HTTP://example.com/hook", false},
        {"example.com/hook", false},
        {"", false},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        integration.url = c.url;
        Delivery record = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
        EXPECT_EQ(server.requestCount(), c.accepted ? 1u : 0u) << c.url;
        if (c.accepted) EXPECT_EQ(record.status, 200) << c.url;
        else EXPECT_EQ(record.error, "The URL must start with https://") << c.url;
    }
}

// Never send what the receiver cannot verify: no secret, no request.
TEST_F(DeliveryTest, AMissingSecretSendsNothing) {
    IntegrationStore store(environment());
    // First no item at all, then an item holding the empty text. The latter is written straight to
    // the store, because writeKeychainItem would turn it into a removal.
    for (std::optional<std::string> stored : {std::optional<std::string>(), std::optional<std::string>("")}) {
        keychain->remove("webhook-" + integration.id.uuidString());
        if (stored) keychain->write("webhook-" + integration.id.uuidString(), *stored);
        server.clearRequests();
        Delivery record = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_FALSE(record.status);
        EXPECT_EQ(record.error, std::string(DeliveryErrors::missingSecret));
    }

    // A secret removed while the delivery waits ends it before the next attempt.
    keychain->write("webhook-" + integration.id.uuidString(), secret);
    // The 200 is there to show up in the record if a second attempt were made. Nothing has been
    // served so far in this test, so the list is read from its start.
    outcomes = {503, 200};
    // Runs inside the first wait, after the 503 and before the secret is looked up again.
    onSleep = [&] { keychain->remove("webhook-" + integration.id.uuidString()); };
    server.clearRequests();
    Delivery record = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
    EXPECT_EQ(server.requestCount(), 1u);
    // The answer of the attempt that did go out stays in the record beside the reason for
    // stopping.
    EXPECT_EQ(record.status, 503);
    EXPECT_EQ(record.error, std::string(DeliveryErrors::missingSecret));
}

TEST_F(DeliveryTest, RedirectsStayOnTheHost) {
    // 307 and 308 oblige the client to repeat the method and body, while 302 commonly turns a POST
    // into a GET. That difference decides which redirects are candidates for following.
    server.route("POST", "/moved", [](const HttpRequest&) {
        return HttpResponse::text(308, "").header("Location", "/hook");
    });
    const std::string port = std::to_string(server.port());
    // localhost leads back to this same server, so a followed redirect would be seen as a second
    // request.
    server.route("POST", "/elsewhere", [port](const HttpRequest&) {
        return HttpResponse::text(307, "").header("Location", "http://localhost:" + port + "/hook");
    });
    server.route("POST", "/found", [](const HttpRequest&) {
        return HttpResponse::text(302, "").header("Location", "/hook");
    });
    IntegrationStore store(environment());

    integration.url = server.baseUrl() + "/moved";
    Delivery followed = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
    EXPECT_EQ(followed.status, 200);
    EXPECT_FALSE(followed.error);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/hook");
    EXPECT_EQ(requests[1].body, requests[0].body);
    // Following is part of the same attempt: the signed headers are repeated, not made anew.
    EXPECT_EQ(requests[1].header("X-Trelisk-Signature"), requests[0].header("X-Trelisk-Signature"));

    server.clearRequests();
    integration.url = server.baseUrl() + "/elsewhere";
    Delivery refused = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
    EXPECT_EQ(server.requestCount(), 1u) << "another host name is another host";
    EXPECT_EQ(refused.status, 307);
    EXPECT_EQ(refused.error, std::string(DeliveryErrors::redirectRefused));

    server.clearRequests();
    integration.url = server.baseUrl() + "/found";
    Delivery final = store.deliver(WebhookEvent::notesReady, sampleMeeting(), integration);
    EXPECT_EQ(server.requestCount(), 1u) << "a redirect that turns the POST into a GET is an answer";
    EXPECT_EQ(final.status, 302);
    EXPECT_FALSE(final.error);

    // The port may change and http may move up to https. Host names are compared without regard to
    // case, and a step down from https or to another scheme is refused.
    EXPECT_TRUE(IntegrationStore::followsRedirect("http://127.0.0.1:1/a", "https://127.0.0.1:2/b"));
    EXPECT_TRUE(IntegrationStore::followsRedirect("https://Hooks.Example.com/a", "https://hooks.example.com/b"));
    EXPECT_FALSE(IntegrationStore::followsRedirect("https://hooks.example.com/a", "http://hooks.example.com/a"));
    EXPECT_FALSE(IntegrationStore::followsRedirect("https://hooks.example.com/a", "https://evil.example/a"));
    EXPECT_FALSE(IntegrationStore::followsRedirect("https://hooks.example.com/a", "ftp://hooks.example.com/a"));
}

TEST_F(DeliveryTest, ADocumentThatCannotBeEncodedIsNotSent) {
    Meeting m = sampleMeeting();
    // JSON has no NaN, and nlohmann's dump would quietly write null for it. The delivery has to
    // report an error before anything is sent.
    m.transcript[0].end = std::numeric_limits<double>::quiet_NaN();
    Delivery record = IntegrationStore(environment()).deliver(WebhookEvent::transcribed, m, integration);
    EXPECT_EQ(record.error, "Could not encode the payload");
    EXPECT_FALSE(record.status);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DeliveryTest, CancellingOnlyShortensTheWaits) {
    auto e = DeliveryEnvironment::standard();
    std::stop_source stop;
    stop.request_stop();
    // The standard wait ends at once when stopped: an hour's wait is over long before the deadline.
    auto waited = std::make_shared<std::promise<void>>();
    // Detached and sharing ownership of the promise, so a wait that ignored the stop would fail
    // the assertion below instead of hanging the test in a join, and the thread could still finish
    // later.
    std::thread([sleep = e.sleep, token = stop.get_token(), waited] {
        sleep(hours(1), token);
        waited->set_value();
    }).detach();
    ASSERT_EQ(waited->get_future().wait_for(testsupport::generousDeadline), std::future_status::ready);

    // A stopped delivery still makes every attempt, each wait asked for and cut.
    std::vector<seconds> waits;
    // The standard sleep is copied into the capture before e.sleep is replaced, so the wrapper
    // calls the original and not itself.
    e.sleep = [&waits, standard = e.sleep](seconds length, std::stop_token token) {
        waits.push_back(length);
        standard(length, token);
    };
    outcomes = {503, 503, 200};
    // The token is already stopped, so the waits of 5 and 30 seconds are requested but return at
    // once.
    Delivery record = IntegrationStore(e).deliver(WebhookEvent::notesReady, sampleMeeting(), integration, stop.get_token());
    EXPECT_EQ(waits, (std::vector<seconds>{seconds(5), seconds(30)}));
    EXPECT_EQ(server.requestCount(), 3u) << "the attempts still go ahead";
    EXPECT_EQ(record.status, 200);
    EXPECT_FALSE(record.error);
}
