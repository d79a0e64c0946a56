/*
 * Opens loopback TCP sockets that behave in three ways: bound but not listening, listening but
 * never accepted from, and served by a small HTTP loop. That loop runs on its own thread and
 * handles one connection at a time: it reads the request, records it under the mutex, asks the
 * handler and sends the answer. Destruction sets the stop flag and joins the thread before closing
 * the listening socket, so the loop never polls a closed descriptor.
 */
#include "platform/testsupport/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testsupport {

namespace {

// A TCP socket bound to 127.0.0.1 on an ephemeral port, listening when `backlog` > 0.
int loopbackSocket(int backlog, int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The port stays 0 from the initialiser, which lets bind pick a free one; getsockname must
    // come after it to overwrite addr with the real port.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (backlog > 0 && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

std::string urlOf(int port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace

ClosedPort::ClosedPort() { fd_ = loopbackSocket(0, port_); }
ClosedPort::~ClosedPort() { ::close(fd_); }
std::string ClosedPort::baseUrl() const { return urlOf(port_); }

SilentServer::SilentServer() { fd_ = loopbackSocket(16, port_); }
SilentServer::~SilentServer() { ::close(fd_); }
std::string SilentServer::baseUrl() const { return urlOf(port_); }

// A fixed answer is a handler that ignores its request and returns copies of the captured values.
RawHttpServer::RawHttpServer(int status, std::string contentType, std::string body)
    : RawHttpServer([status, body = std::move(body)](const Request&) { return std::pair{status, body}; },
                    std::move(contentType)) {}

RawHttpServer::RawHttpServer(Handler handler, std::string contentType)
    : handler_(std::move(handler)), contentType_(std::move(contentType)) {
    // The socket must exist before the thread starts, since serve() polls fd_ at once. If binding
    // throws, no thread has been started.
    fd_ = loopbackSocket(16, port_);
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::string RawHttpServer::baseUrl() const { return urlOf(port_); }

std::vector<RawHttpServer::Request> RawHttpServer::requests() const {
    // Returns a copy under the lock, as the server thread may be appending meanwhile.
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::serve() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle server takes to notice stop_.
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        std::string data;
        char buffer[65536];
        std::size_t headEnd = std::string::npos, need = 0;
        bool continued = false;
        for (;;) {
            auto n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, std::size_t(n));
            // Searches all the data so far, so a blank line split between two reads is still
            // found. Once headEnd is set, the headers are not parsed again.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                auto lower = data.substr(0, headEnd);
                for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                auto at = lower.find("content-length:");
                // 15 is the length of "content-length:"; stoul skips the space after it and stops
                // at the line end. Without that header the body is taken as empty.
                need = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
                // A client that sends this header may hold its body back until it gets the interim
                // answer, so waiting silently could stall both sides.
                if (!continued && lower.find("expect: 100-continue") != std::string::npos) {
                    const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
                    ::send(c, go.data(), go.size(), MSG_NOSIGNAL);
                    continued = true;
                }
            }
            // headEnd excludes the four bytes of the blank line: a head of 100 bytes and a body of
            // 20 are complete at 124.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + need) break;
        }
        // If the peer stops before the head is complete, nothing is recorded and the handler gets
        // an empty request. The lock ends with the block below, so a handler may itself call
        // requests(). Handlers run on the server thread.
        Request request;
        if (headEnd != std::string::npos) {
            request = {data.substr(0, headEnd), data.substr(headEnd + 4)};
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        auto [status, body] = handler_(request);
        const std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + contentType_ +
                                   "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }
}

}  // namespace testsupport
