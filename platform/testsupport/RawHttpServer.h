#pragma once
// Bare sockets on 127.0.0.1 for tests that need what the scriptable LocalHttpServer hides: a
// request body exactly as it arrived (it parses multipart bodies into parts), a peer that never
// answers, or a port where nothing listens.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A port on 127.0.0.1 where nothing listens, for as long as this lives: the port stays bound (never
// listening), so that no other test running beside it can take it and answer there.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }
    std::string baseUrl() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

// Takes connections (the kernel completes them) and never answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string baseUrl() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

// A minimal HTTP/1.1 server that keeps each request's body as it arrived and answers every
// request with a scripted response, closing the connection after it.
class RawHttpServer {
public:
    struct Request {
        std::string head;  // request line and headers
        std::string body;
    };

    // The answer's status and body for a request.
    using Handler = std::function<std::pair<int, std::string>(const Request&)>;

    RawHttpServer(int status, std::string contentType, std::string body);
    explicit RawHttpServer(Handler handler, std::string contentType = "application/json");
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string baseUrl() const;
    std::vector<Request> requests() const;

private:
    void serve();

    Handler handler_;
    std::string contentType_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace testsupport
