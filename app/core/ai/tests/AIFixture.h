#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/core/ai/ServiceEndpoints.h"
#include "platform/core/Error.h"
#include "app/core/settings/tests/SettingsFixture.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/RawHttpServer.h"

// Settings, keychain and information dictionary of their own, a local server standing in for
// every service, and short time-outs.
class AITest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ostrel::ServiceEndpoints endpoints;
        endpoints.anthropic = server.baseUrl() + "/anthropic";
        endpoints.openAI = server.baseUrl() + "/openai";
        endpoints.elevenLabs = server.baseUrl() + "/elevenlabs";
        previousEndpoints_ = ostrel::ServiceEndpoints::replace(endpoints);
        ostrel::replaceSessions(nullptr, nullptr);
    }
    void TearDown() override {
        // Drops the sessions' idle connections, so that the server need not wait them out.
        ostrel::replaceSessions(nullptr, nullptr);
        ostrel::ServiceEndpoints::replace(previousEndpoints_);
        SettingsTest::TearDown();
    }

    void setRequestTimeout(double seconds) {
        auto endpoints = ostrel::ServiceEndpoints::current();
        endpoints.requestTimeout = std::chrono::duration<double>(seconds);
        endpoints.localModelsTimeout = std::chrono::duration<double>(seconds);
        ostrel::ServiceEndpoints::replace(endpoints);
    }

    // The relay account connected to the local server.
    void connectLocalRelay(const char* token = "device-token-123") {
        defaults->set("useRelay", true);
        defaults->set("relayURL", server.baseUrl() + "/relay");
        keychain->write("relay-device-token", token);
    }

    // An event-stream answer written in the given pieces, each one write of the server.
    static testsupport::HttpResponse streamed(std::vector<std::string> pieces, int status = 200) {
        testsupport::HttpResponse r;
        r.status = status;
        r.contentType = "text/event-stream";
        r.stream = [pieces = std::move(pieces)](testsupport::HttpSink& sink) {
            for (const auto& p : pieces)
                if (!sink.write(p)) return false;
            return true;
        };
        return r;
    }

    // "data: <json>\n\n" for each payload.
    static std::string events(const std::vector<std::string>& payloads) {
        std::string out;
        for (const auto& p : payloads) out += "data: " + p + "\n\n";
        return out;
    }

    testsupport::LocalHttpServer server;

private:
    ostrel::ServiceEndpoints previousEndpoints_;
};

using testsupport::ClosedPort;
using testsupport::SilentServer;

// Runs `f` and returns the description of the error it throws ("" when none).
template <class F>
std::string errorText(F&& f) {
    try {
        f();
    } catch (const platform::Error& e) {
        return e.description();
    }
    return "";
}
