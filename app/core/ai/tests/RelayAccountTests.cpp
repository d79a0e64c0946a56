#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/ai/AIError.h"
#include "app/core/ai/RelayAccount.h"
#include "app/core/ai/ServiceEndpoints.h"
#include "app/core/ai/tests/AIFixture.h"
#include "platform/http/UrlError.h"
#include "platform/log/Log.h"

using namespace ostrel;
using testsupport::HttpResponse;
using Service = RelayAccount::Service;

using RelayAccountTest = AITest;

TEST_F(RelayAccountTest, OnlySecureOrLoopbackAddressesCount) {
    struct Case { const char* address; bool accepted; };
    for (auto c : {Case{"https://relay.example", true}, Case{"https://relay.example/api/", true},
                   Case{"http://127.0.0.1:8080", true}, Case{"http://localhost:9000/r", true},
                   Case{"http://[::1]:9000", true}, Case{"http://relay.example", false},
                   Case{"http://127.0.0.1.evil.example", false}, Case{"ftp://relay.example", false},
                   Case{"relay.example", false}, Case{"https://", false}}) {
        defaults->set("relayURL", c.address);
        EXPECT_EQ(RelayAccount::baseURL().has_value(), c.accepted) << c.address;
    }
    // A refused address turns the relay off: requests go direct again.
    connectLocalRelay();
    EXPECT_TRUE(RelayAccount::isActive());
    defaults->set("relayURL", "http://relay.example");
    EXPECT_FALSE(RelayAccount::isActive());
}

TEST_F(RelayAccountTest, RelayedRequestCarriesTheDeviceTokenOnly) {
    keychain->write("anthropic-api-key", "sk-ant-user-key-0000000000");
    connectLocalRelay();
    auto request = RelayAccount::endpoint(Service::anthropic);
    EXPECT_EQ(request.url, server.baseUrl() + "/relay/v1/anthropic/messages");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.timeout.count(), 60.0);
    EXPECT_EQ(request.headers, (platform::http::Headers{{"Authorization", "Bearer device-token-123"}}));

    struct Case { Service service; const char* path; };
    for (auto c : {Case{Service::elevenLabs, "/relay/v1/elevenlabs/speech-to-text"},
                   Case{Service::openAIResponses, "/relay/v1/openai/responses"},
                   Case{Service::openAITranscriptions, "/relay/v1/openai/audio/transcriptions"}})
        EXPECT_EQ(RelayAccount::endpoint(c.service).url, server.baseUrl() + c.path);

    keychain->write("relay-device-token", "");
    EXPECT_EQ(RelayAccount::endpoint(Service::anthropic).header("Authorization"), "Bearer ")
        << "an empty token still counts as connected";
}

TEST_F(RelayAccountTest, DirectRequestCarriesTheUsersKey) {
    struct Case { Service service; const char* account; const char* path; const char* header; const char* value; };
    for (auto c : {Case{Service::elevenLabs, "elevenlabs-api-key", "/elevenlabs/v1/speech-to-text", "xi-api-key", "k 1"},
                   Case{Service::anthropic, "anthropic-api-key", "/anthropic/v1/messages", "x-api-key", "k2"},
                   Case{Service::openAIResponses, "openai-api-key", "/openai/v1/responses", "Authorization", "Bearer k3"},
                   Case{Service::openAITranscriptions, "openai-api-key", "/openai/v1/audio/transcriptions",
                        "Authorization", "Bearer k3"}}) {
        keychain->write(c.account, std::string(c.value).starts_with("Bearer ") ? std::string(c.value).substr(7) : c.value);
        auto request = RelayAccount::endpoint(c.service);
        EXPECT_EQ(request.url, server.baseUrl() + c.path);
        EXPECT_EQ(request.headers, (platform::http::Headers{{c.header, c.value}}));
    }
    // "useRelay" without a token: direct.
    defaults->set("useRelay", true);
    defaults->set("relayURL", "https://relay.example");
    EXPECT_EQ(RelayAccount::endpoint(Service::anthropic).url, server.baseUrl() + "/anthropic/v1/messages");
}

TEST_F(RelayAccountTest, MissingKeyFailsBeforeAnythingIsSent) {
    keychain->write("elevenlabs-api-key", "");
    EXPECT_EQ(errorText([] { RelayAccount::endpoint(Service::elevenLabs); }),
              "Add a ElevenLabs API key in Settings, or connect a Ostrel account.");
    try {
        RelayAccount::endpoint(Service::openAIResponses);
        FAIL();
    } catch (const BackendError& e) {
        EXPECT_EQ(e.errorCase(), BackendError::Case::missingKey);
        EXPECT_EQ(e.payload(), "OpenAI");
    }
}

TEST_F(RelayAccountTest, RegistrationStoresTheTokenAndConnects) {
    defaults->set("relayURL", server.baseUrl() + "/relay");
    server.scriptNext("POST", "/relay/v1/register", HttpResponse::json(201, R"({"token":"tok-9","name":"x"})"));
    RelayAccount::registerInvite(" INV 1 ");

    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.path, "/relay/v1/register");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_FALSE(sent.hasHeader("Authorization"));
    EXPECT_EQ(sent.body, R"({"invite":" INV 1 ","name":)" + nlohmann::json(RelayAccount::computerName()).dump() + "}")
        << "the code goes out unchanged";
    EXPECT_EQ(keychain->read("relay-device-token").value, "tok-9");
    EXPECT_TRUE(defaults->boolean("useRelay"));
    EXPECT_TRUE(RelayAccount::isActive());
}

TEST_F(RelayAccountTest, RegistrationFailures) {
    defaults->set("relayURL", server.baseUrl() + "/relay");
    struct Case { int status; const char* body; const char* text; };
    for (auto c : {Case{200, R"({"token":5})", "Ostrel account: registration failed."},
                   Case{200, R"(["token"])", "Ostrel account: registration failed."},
                   Case{403, R"({"error":{"message":"invalid invite"}})", "Ostrel account: invalid invite"},
                   Case{500, "<html>oops</html>", "Ostrel account: registration failed."},
                   Case{400, R"({"error":"bad"})", "Ostrel account: registration failed."}}) {
        server.scriptNext("POST", "/relay/v1/register", HttpResponse::json(c.status, c.body));
        EXPECT_EQ(errorText([] { RelayAccount::registerInvite("code"); }), c.text) << c.status << " " << c.body;
    }
    EXPECT_FALSE(keychain->read("relay-device-token").value);
    EXPECT_FALSE(defaults->boolean("useRelay"));

    server.scriptNext("POST", "/relay/v1/register", HttpResponse::json(200, "not json"));
    try {
        RelayAccount::registerInvite("code");
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.domain(), platform::domains::cocoa);
        EXPECT_EQ(e.code(), 3840);
    }
}

TEST_F(RelayAccountTest, RegistrationNeedsASafeAddress) {
    EXPECT_EQ(errorText([] { RelayAccount::registerInvite("code"); }),
              "Ostrel account: no server address is configured.");
    defaults->set("relayURL", "http://relay.example");
    EXPECT_EQ(errorText([] { RelayAccount::registerInvite("code"); }),
              "Ostrel account: the server address must use https.");
    defaults->set("relayURL", "");
    ship({{"TreliskRelayURL", server.baseUrl()}});
    EXPECT_EQ(errorText([] { RelayAccount::registerInvite("code"); }),
              "Ostrel account: no server address is configured.")
        << "an empty setting hides the shipped address";
    EXPECT_EQ(server.requestCount(), 0u);

    ClosedPort nobody;
    defaults->set("relayURL", nobody.baseUrl());
    try {
        RelayAccount::registerInvite("code");
        FAIL();
    } catch (const platform::http::UrlError& e) {
        EXPECT_EQ(e.urlCode(), platform::http::UrlErrorCode::cannotConnectToHost);
    }
}

TEST_F(RelayAccountTest, ShippedInviteRegistersOnlyWithoutATokenAndIsNeverLogged) {
    platform::log::ScopedCapture log;
    ship({{"TreliskRelayURL", server.baseUrl()}, {"TreliskInvite", "SHIPPED-INVITE-42"}});
    server.route("POST", "/v1/register", [](const auto&) { return HttpResponse::json(200, R"({"token":"tok-shipped"})"); });

    EXPECT_TRUE(RelayAccount::registerDefaultInviteIfNeeded());
    EXPECT_EQ(nlohmann::json::parse(server.requests().at(0).body)["invite"], "SHIPPED-INVITE-42");
    EXPECT_FALSE(RelayAccount::registerDefaultInviteIfNeeded()) << "a token is stored now";
    EXPECT_EQ(server.requestCount(), 1u);

    server.scriptNext("POST", "/v1/register", HttpResponse::json(403, R"({"error":{"message":"no"}})"));
    keychain->remove("relay-device-token");
    EXPECT_THROW(RelayAccount::registerDefaultInviteIfNeeded(), BackendError);
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.message.find("SHIPPED-INVITE-42"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("tok-shipped"), std::string::npos) << entry.message;
    }
}

TEST_F(RelayAccountTest, Status) {
    EXPECT_FALSE(RelayAccount::fetchStatus()) << "no address or token";
    connectLocalRelay();
    struct Case { int status; const char* body; std::optional<RelayAccount::Status> expected; };
    RelayAccount::Status spent;
    spent.spent_usd = 1.5;
    RelayAccount::Status full{"Ana", std::nullopt, 2, 10.25};
    for (const auto& c : {Case{200, R"({"spent_usd":1.5})", spent},
                          Case{200, R"({"name":"Ana","label":null,"spent_usd":2,"cap_usd":10.25,"x":[1]})", full},
                          Case{204, "", std::nullopt},
                          Case{201, R"({"spent_usd":1.5})", std::nullopt},
                          Case{200, R"({"spent_usd":"1.5"})", std::nullopt},
                          Case{200, "[]", std::nullopt},
                          Case{200, "garbage", std::nullopt}}) {
        server.scriptNext("GET", "/relay/v1/me", HttpResponse::json(c.status, c.body));
        EXPECT_EQ(RelayAccount::fetchStatus(), c.expected) << c.body;
    }
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer device-token-123");

    ClosedPort nobody;
    defaults->set("relayURL", nobody.baseUrl());
    EXPECT_FALSE(RelayAccount::fetchStatus());

    SilentServer silent;
    setRequestTimeout(0.3);
    defaults->set("relayURL", silent.baseUrl());
    EXPECT_FALSE(RelayAccount::fetchStatus());
    try {
        RelayAccount::registerInvite("code");
        FAIL();
    } catch (const platform::http::UrlError& e) {
        EXPECT_EQ(e.urlCode(), platform::http::UrlErrorCode::timedOut);
    }
    EXPECT_EQ(keychain->read("relay-device-token").value, "device-token-123") << "a failed registration keeps the token";
}

TEST_F(RelayAccountTest, ErrorMessage) {
    using nlohmann::json;
    EXPECT_EQ(RelayAccount::errorMessage(json::parse(R"({"error":{"message":"m"}})")), "m");
    EXPECT_FALSE(RelayAccount::errorMessage(json::parse(R"({"error":{"message":1}})")));
    EXPECT_FALSE(RelayAccount::errorMessage(json::parse(R"({"error":"m"})")));
    EXPECT_FALSE(RelayAccount::errorMessage(json::parse(R"({"message":"m"})")));
    EXPECT_FALSE(RelayAccount::errorMessage(json::parse("[]")));
}

TEST(ServiceEndpoints, PathsAreAppendedAsComponents) {
    struct Case { const char* base; const char* path; const char* url; };
    for (auto c : {Case{"https://relay.example", "v1/me", "https://relay.example/v1/me"},
                   Case{"https://relay.example/", "v1/me", "https://relay.example/v1/me"},
                   Case{"https://relay.example/api", "v1/register", "https://relay.example/api/v1/register"},
                   Case{"https://relay.example/api/?k=1", "v1/me", "https://relay.example/api/v1/me?k=1"},
                   Case{"http://localhost:11434/v1", "chat/completions", "http://localhost:11434/v1/chat/completions"}})
        EXPECT_EQ(appendingPath(c.base, c.path), c.url) << c.base;
}

TEST(ServiceEndpoints, ConcurrentFirstUsesShareOneSession) {
    replaceSessions(nullptr, nullptr);
    std::shared_ptr<platform::http::HttpClient> a, b;
    std::thread first([&] { a = aiSession(); });
    std::thread second([&] { b = aiSession(); });
    first.join();
    second.join();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, sharedSession()) << "relay and model-list requests use the other session";
}
