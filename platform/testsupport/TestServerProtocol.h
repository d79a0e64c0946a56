#pragma once
// What the test runner and a test server say to each other over a local socket (see TestServer.h).
// The runner sends its standard input, output and error as descriptors with one byte, then the
// request; the server answers "started" once the test runs, and its wait status when it ends.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport::testserver {

// Set in a server's environment by the runner that starts it: the server's key K (a path without
// suffix), and the descriptor on which it says it is listening (or closes it, refusing).
inline constexpr const char* keyVariable = "OSTREL_TEST_SERVER";
inline constexpr const char* readyVariable = "OSTREL_TEST_SERVER_READY";
inline constexpr char started = 'S';
// A server of key K listens on K.sock; K.lock is held by the runner that starts it.
inline std::string socketPath(const std::string& key) { return key + ".sock"; }
inline std::string lockPath(const std::string& key) { return key + ".lock"; }

struct Request {
    std::string cwd;
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

// The request as a length-prefixed run of NUL-terminated strings: cwd, argv..., env...
inline std::string encode(const Request& r) {
    std::string body;
    auto count = [&](std::uint32_t n) { body.append(reinterpret_cast<const char*>(&n), sizeof n); };
    count(static_cast<std::uint32_t>(r.argv.size()));
    count(static_cast<std::uint32_t>(r.env.size()));
    body.append(r.cwd).push_back('\0');
    for (const auto* list : {&r.argv, &r.env})
        for (const auto& s : *list) body.append(s).push_back('\0');
    std::string out;
    const auto size = static_cast<std::uint32_t>(body.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    return out + body;
}

// Reads a body written by encode() (without its length); false when it is malformed.
inline bool decode(const std::string& body, Request& r) {
    std::uint32_t argc = 0, envc = 0;
    if (body.size() < 2 * sizeof(std::uint32_t)) return false;
    body.copy(reinterpret_cast<char*>(&argc), sizeof argc, 0);
    body.copy(reinterpret_cast<char*>(&envc), sizeof envc, sizeof argc);
    std::size_t at = 2 * sizeof(std::uint32_t);
    auto next = [&](std::string& s) {
        const auto end = body.find('\0', at);
        if (end == std::string::npos) return false;
        s.assign(body, at, end - at);
        at = end + 1;
        return true;
    };
    if (!next(r.cwd)) return false;
    r.argv.assign(argc, {});
    r.env.assign(envc, {});
    for (auto* list : {&r.argv, &r.env})
        for (auto& s : *list)
            if (!next(s)) return false;
    return at == body.size() && !r.argv.empty();
}

// Whole reads and writes of a descriptor; false at its end or on an error.
inline bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writing to a socket whose reader is gone fails rather than raising SIGPIPE.
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace testsupport::testserver
