#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/http/UrlError.h"
#include "platform/testsupport/LocalHttpServer.h"

using namespace platform::http;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LocalHttpServer;

namespace {

HttpResponse redirectTo(const std::string& location, int status = 302) {
    return HttpResponse::text(status, "moved").header("Location", location);
}

Request withCredentials(std::string url) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = "{}";
    r.timeout = std::chrono::seconds(10);
    r.setHeader("x-api-key", "sk-ant-api03-secretsecret");
    r.setHeader("xi-api-key", "eleven-secret");
    r.setHeader("Authorization", "Bearer token-secret");
    r.setHeader("Cookie", "session=abc");
    r.setHeader("X-Custom-Token", "custom-secret");
    r.setHeader("anthropic-version", "2026-10-21");
    return r;
}

const char* const credentialHeaders[] = {"x-api-key", "xi-api-key", "Authorization", "Cookie", "X-Custom-Token"};

}  // namespace

// Two servers on two ports are two origins: a redirect to the other one reaches it without a
// single credential, while the harmless headers go along.
TEST(CredentialRedirects, CredentialsStayWithTheirOrigin) {
    LocalHttpServer first, second;
    first.route("POST", "/start", [&](const HttpRequest&) { return redirectTo(second.baseUrl() + "/landed", 307); });
    second.route("POST", "/landed", [](const HttpRequest&) { return HttpResponse::text(200, "ok"); });
    HttpClient client;
    auto result = client.fetch(withCredentials(first.baseUrl() + "/start"));
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.body, "ok");
    EXPECT_EQ(result.response.url, second.baseUrl() + "/landed");
    ASSERT_EQ(second.requestCount(), 1u);
    const auto landed = second.requests()[0];
    for (const char* name : credentialHeaders) EXPECT_FALSE(landed.hasHeader(name)) << name;
    EXPECT_EQ(landed.header("anthropic-version"), "2026-10-21");
    EXPECT_EQ(landed.method, "POST");
    EXPECT_EQ(landed.body, "{}");
    // Every header reached the origin it was meant for.
    for (const char* name : credentialHeaders) EXPECT_TRUE(first.requests()[0].hasHeader(name)) << name;
}

// Within one origin a redirect keeps the credentials (a relative Location included), and a 303
// goes on as a GET without the body, as before.
TEST(CredentialRedirects, SameOriginRedirectsKeepThem) {
    LocalHttpServer server;
    server.route("POST", "/a", [](const HttpRequest&) { return redirectTo("/b", 303); });
    server.route("GET", "/b", [&](const HttpRequest&) { return redirectTo(server.baseUrl() + "/c", 302); });
    server.route("GET", "/c", [](const HttpRequest&) { return HttpResponse::text(200, "done"); });
    HttpClient client;
    auto result = client.fetch(withCredentials(server.baseUrl() + "/a"));
    EXPECT_EQ(result.body, "done");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests)
        for (const char* name : credentialHeaders) EXPECT_TRUE(r.hasHeader(name)) << r.path << " " << name;
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].body, "");
}

TEST(CredentialRedirects, EndlessRedirectsStillEnd) {
    LocalHttpServer server;
    server.route("POST", "/loop", [](const HttpRequest&) { return redirectTo("/loop", 307); });
    ClientConfiguration configuration;
    configuration.maxRedirects = 5;
    HttpClient client(configuration);
    try {
        client.fetch(withCredentials(server.baseUrl() + "/loop"));
        FAIL() << "no error";
    } catch (const UrlError& e) {
        EXPECT_EQ(e.urlCode(), UrlErrorCode::httpTooManyRedirects);
    }
    EXPECT_EQ(server.requestCount(), 6u);
}
