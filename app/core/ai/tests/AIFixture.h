#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/ai/ServiceEndpoints.h"
#include "platform/core/Error.h"
#include "app/core/settings/tests/SettingsFixture.h"
#include "platform/testsupport/LocalHttpServer.h"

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

// A port on 127.0.0.1 where nothing listens.
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A server that takes connections (the kernel completes them) and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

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
