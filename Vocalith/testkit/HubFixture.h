#pragma once
// Shared by the tests of the hub's users (registry, download, cache, asr): a fake hub as the
// registry's base address, a client without proxies, scoped environment variables, and a helper
// that catches one error type.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/testkit/FakeHub.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

// Sets (or, with nullopt, removes) environment variables and restores them afterwards.
class ScopedEnv {
public:
    ScopedEnv& set(const std::string& name, std::optional<std::string> value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
        return *this;
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

using testsupport::catchError;

class HubTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HF_TOKEN", std::nullopt).set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
            .set("HUGGINGFACEHUB_API_TOKEN", std::nullopt);
        ModelRegistry::setBaseURL(hub.baseUrl());
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        ModelRegistry::repoOverrides.clear();
        ModelRegistry::revisionOverrides.clear();
        HubConnection::offlineMode = false;
    }
    // Publishes every file below `folder` as the repository's content, in its subfolder when it
    // has one.
    void publishFolder(Repo repo, const std::filesystem::path& folder) {
        const std::string prefix = repo.subPath() ? std::string(*repo.subPath()) + "/" : std::string();
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                hub.writeFile(std::string(repo.remotePath()),
                              prefix + std::filesystem::relative(e.path(), folder).generic_string(),
                              testsupport::readFile(e.path()));
    }
    std::size_t requestsTo(const std::string& pathPart) const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find(pathPart) != std::string::npos;
        return n;
    }

    ScopedEnv env;
    testsupport::TempDir dir{"hub"};
    testkit::FakeHub hub{dir / "hub"};
    platform::http::HttpClient client;  // never reads proxy variables
    platform::log::ScopedCapture log;
};

// A peer that takes connections and never answers: the kernel completes them, nobody reads.
class SilentPeer {
public:
    SilentPeer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on the loopback address");
        port_ = ntohs(address.sin_port);
    }
    ~SilentPeer() { ::close(fd_); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline std::string pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 26);
    }
    return s;
}

}  // namespace vocalith::test
