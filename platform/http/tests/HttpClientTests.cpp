#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/core/Error.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Url.h"
#include "platform/http/UrlError.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/RawHttpServer.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::http;
using testsupport::HttpResponse;
using testsupport::ClosedPort;
using testsupport::LocalHttpServer;

namespace {

Request get(std::string url) {
    Request r;
    r.url = std::move(url);
    r.timeout = std::chrono::seconds(10);
    return r;
}

template <class F>
UrlErrorCode urlErrorOf(F&& f) {
    try {
        f();
    } catch (const UrlError& e) {
        return e.urlCode();
    }
    ADD_FAILURE() << "no UrlError thrown";
    return UrlErrorCode::unknown;
}

// A body that sends `chunk` every few milliseconds until the client goes away (bounded).
HttpResponse trickle(std::string chunk = "x") {
    HttpResponse r;
    r.stream = [chunk](testsupport::HttpSink& sink) {
        for (int i = 0; i < 2000; ++i) {
            if (!sink.write(chunk)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    return r;
}

}  // namespace

TEST(HttpClient, FetchSendsHeadersAndReturnsStatusHeadersAndBody) {
    LocalHttpServer server;
    server.route("GET", "/a", [](const testsupport::HttpRequest& req) {
        return HttpResponse::text(201, "hello " + req.header("X-Name"), "text/plain").header("X-Reply", "yes");
    });
    HttpClient client;
    auto request = get(server.baseUrl() + "/a");
    request.setHeader("X-Name", "vocalith");
    auto result = client.fetch(request);
    EXPECT_EQ(result.response.status, 201);
    EXPECT_EQ(result.body, "hello vocalith");
    EXPECT_EQ(result.response.header("x-reply"), "yes");
    EXPECT_EQ(result.response.expectedContentLength, 14);
    auto seen = server.requests().at(0);
    EXPECT_FALSE(seen.hasHeader("Accept-Encoding"));
}

TEST(HttpClient, PostSendsTheBody) {
    LocalHttpServer server;
    server.route("POST", "/p", [](const testsupport::HttpRequest& req) { return HttpResponse::text(200, req.body); });
    HttpClient client;
    auto request = get(server.baseUrl() + "/p");
    request.method = "POST";
    request.body = R"({"a":1})";
    request.setHeader("Content-Type", "application/json");
    EXPECT_EQ(client.fetch(request).body, R"({"a":1})");
}

TEST(HttpClient, FollowsRedirectsAndKeepsAuthorizationOnlyForTheSameOrigin) {
    LocalHttpServer origin;
    LocalHttpServer other;
    other.route("GET", "/file", [](const auto&) { return HttpResponse::text(200, "elsewhere"); });
    origin.route("GET", "/file", [](const auto&) { return HttpResponse::text(200, "here"); });
    origin.route("GET", "/same", [](const auto&) { return HttpResponse::text(302, "").header("Location", "/file"); });
    origin.route("GET", "/away", [&](const auto&) {
        return HttpResponse::text(302, "").header("Location", other.baseUrl() + "/file");
    });
    HttpClient client;
    auto same = get(origin.baseUrl() + "/same");
    same.setHeader("Authorization", "Bearer secret");
    auto r1 = client.fetch(same);
    EXPECT_EQ(r1.body, "here");
    EXPECT_EQ(r1.response.url, origin.baseUrl() + "/file");
    EXPECT_EQ(origin.requests().back().header("Authorization"), "Bearer secret");

    auto away = get(origin.baseUrl() + "/away");
    away.setHeader("Authorization", "Bearer secret");
    auto r2 = client.fetch(away);
    EXPECT_EQ(r2.body, "elsewhere");
    ASSERT_EQ(other.requestCount(), 1u);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
}

TEST(HttpClient, DownloadWritesOnlySuccessfulBodiesAndReportsProgress) {
    LocalHttpServer server;
    std::string payload(300000, 'z');
    server.route("GET", "/ok", [&](const auto&) { return HttpResponse::text(200, payload); });
    server.route("GET", "/missing", [](const auto&) { return HttpResponse::text(404, "nope"); });
    testsupport::TempDir dir;
    HttpClient client;
    std::int64_t last = 0, total = 0;
    auto r = client.download(get(server.baseUrl() + "/ok"), dir / "f", [&](std::int64_t n, std::int64_t t) {
        last = n;
        total = t;
    });
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(testsupport::readFile(dir / "f"), payload);
    EXPECT_EQ(last, 300000);
    EXPECT_EQ(total, 300000);

    // A full disk ends the transfer with the file system's error, not a transport error.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(client.download(get(server.baseUrl() + "/ok"), "/dev/full"), std::filesystem::filesystem_error);
    }

    auto missing = client.download(get(server.baseUrl() + "/missing"), dir / "g");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(std::filesystem::exists(dir / "g"));
}

TEST(HttpClient, StreamsLinesAcrossSplitReads) {
    LocalHttpServer server;
    const std::string text = "data: caf\xC3\xA9\r\n\ndata: \xE2\x82\xAC end\nlast";
    server.route("GET", "/sse", [&](const auto&) {
        HttpResponse r;
        r.contentType = "text/event-stream";
        r.stream = [text](testsupport::HttpSink& sink) {
            for (char c : text) {  // one byte per chunk: characters and line ends are cut everywhere
                if (!sink.write(std::string(1, c))) return false;
            }
            return true;
        };
        return r;
    });
    HttpClient client;
    std::vector<std::string> lines;
    auto result = client.streamLines(get(server.baseUrl() + "/sse"), [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(lines, (std::vector<std::string>{"data: caf\xC3\xA9", "", "data: \xE2\x82\xAC end", "last"}));
}

TEST(LineSplitter, EverySplitPointGivesTheSameLines) {
    const std::string text = "a\xC3\xA9\r\nbb\n\n\xE2\x82\xAC";
    const std::vector<std::string> expected{"a\xC3\xA9", "bb", "", "\xE2\x82\xAC"};
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<std::string> lines;
        LineSplitter s([&](std::string_view l) { lines.emplace_back(l); });
        s.feed(std::string_view(text).substr(0, cut));
        s.feed(std::string_view(text).substr(cut));
        s.finish();
        EXPECT_EQ(lines, expected) << "cut at " << cut;
    }
}

TEST(HttpClient, StopBeforeStartThrowsCancellationAndDuringTransferThrowsCancelledUrlError) {
    LocalHttpServer server;
    server.route("GET", "/slow", [](const auto&) { return trickle(); });
    HttpClient client;
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(client.fetch(get(server.baseUrl() + "/slow"), early.get_token()), platform::CancellationError);
    EXPECT_EQ(server.requestCount(), 0u);

    std::stop_source during;
    StreamCallbacks callbacks;
    callbacks.onData = [&](std::string_view) { during.request_stop(); };
    EXPECT_EQ(urlErrorOf([&] { client.perform(get(server.baseUrl() + "/slow"), callbacks, during.get_token()); }),
              UrlErrorCode::cancelled);

    // A stop from another thread while the transfer waits for data.
    std::stop_source other;
    std::thread canceller;
    StreamCallbacks firstByte;
    firstByte.onData = [&](std::string_view) {
        if (!canceller.joinable()) canceller = std::thread([&] { other.request_stop(); });
    };
    EXPECT_EQ(urlErrorOf([&] { client.perform(get(server.baseUrl() + "/slow"), firstByte, other.get_token()); }),
              UrlErrorCode::cancelled);
    canceller.join();
}

TEST(HttpClient, TransportFailuresMapOntoUrlErrorCodes) {
    HttpClient client;
    ClosedPort nobody;
    EXPECT_EQ(urlErrorOf([&] { client.fetch(get(nobody.baseUrl() + "/x")); }),
              UrlErrorCode::cannotConnectToHost);
    EXPECT_EQ(urlErrorOf([&] { client.fetch(get("not a url")); }), UrlErrorCode::badURL);
    EXPECT_EQ(urlErrorOf([&] { client.fetch(get("ftp://127.0.0.1/x")); }), UrlErrorCode::unsupportedURL);

    LocalHttpServer server;
    server.route("GET", "/cut", [](const auto&) {
        HttpResponse r;
        r.declaredLength = 1000;
        r.stream = [](testsupport::HttpSink& sink) {
            sink.write(std::string(10, 'a'));
            return false;
        };
        return r;
    });
    server.route("GET", "/silent", [](const auto&) {
        HttpResponse r;
        r.stream = [](testsupport::HttpSink& sink) {
            sink.write("a");
            // Silent far longer than the client waits, however late a busy machine runs it.
            for (int i = 0; i < 3000 && sink.write(""); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        };
        return r;
    });
    EXPECT_EQ(urlErrorOf([&] { client.fetch(get(server.baseUrl() + "/cut")); }), UrlErrorCode::networkConnectionLost);
    auto idle = get(server.baseUrl() + "/silent");
    idle.timeout = std::chrono::milliseconds(200);
    EXPECT_EQ(urlErrorOf([&] { client.fetch(idle); }), UrlErrorCode::timedOut);

    auto redirectLoop = get(server.baseUrl() + "/loop");
    server.route("GET", "/loop", [](const auto&) { return HttpResponse::text(302, "").header("Location", "/loop"); });
    EXPECT_EQ(urlErrorOf([&] { client.fetch(redirectLoop); }), UrlErrorCode::httpTooManyRedirects);
}

TEST(HttpClient, UsesOnlyTheProxiesItIsGiven) {
    LocalHttpServer proxy;
    proxy.route("GET", ".*", [](const auto&) { return HttpResponse::text(200, "via proxy"); });
    LocalHttpServer direct;
    direct.route("GET", "/d", [](const auto&) { return HttpResponse::text(200, "direct"); });

    ClientConfiguration viaProxy;
    viaProxy.proxies.http = Proxy{"127.0.0.1", proxy.port()};
    HttpClient proxied(viaProxy);
    EXPECT_EQ(proxied.fetch(get("http://hub.invalid/file")).body, "via proxy");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].header("Host"), "hub.invalid");

    // The environment's proxy variables play no part.
    const std::string env = "http://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("http_proxy", env.c_str(), 1);
    ::setenv("HTTP_PROXY", env.c_str(), 1);
    ::setenv("ALL_PROXY", env.c_str(), 1);
    HttpClient plain;
    EXPECT_EQ(plain.fetch(get(direct.baseUrl() + "/d")).body, "direct");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("ALL_PROXY");
    EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST(Url, ParsesAbsoluteUrlsOnly) {
    auto u = Url::parse("http://user:pw@127.0.0.1:8080/a//b?x=1");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "http");
    EXPECT_EQ(u->user, "user");
    EXPECT_EQ(u->host, "127.0.0.1");
    EXPECT_EQ(u->port, 8080);
    EXPECT_EQ(u->path, "/a//b");
    EXPECT_EQ(u->query, "x=1");
    EXPECT_TRUE(u->isLoopback());

    auto noPort = Url::parse("https://proxy.example.com");
    ASSERT_TRUE(noPort);
    EXPECT_FALSE(noPort->port);
    EXPECT_FALSE(noPort->isLoopback());
    EXPECT_EQ(noPort->effectivePort(), 443);

    for (const char* bad : {"", "proxy.example.com:8080", "http://a b/", "/just/a/path"})
        EXPECT_FALSE(Url::parse(bad) && !Url::parse(bad)->host.empty()) << bad;
    for (const char* loop : {"http://localhost/", "http://[::1]:9/", "http://127.1.2.3/"})
        EXPECT_TRUE(Url::parse(loop)->isLoopback()) << loop;
    EXPECT_FALSE(Url::parse("http://127.0.0.1.evil.com/")->isLoopback());
}
