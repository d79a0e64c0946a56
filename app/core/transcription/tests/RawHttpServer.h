/*
 * Serves connections one after another on a background thread. The constructor opens the socket
 * and starts the thread; serve() reads a request up to its declared length, stores a copy, asks
 * the handler for an answer and sends it, while the owner reads baseUrl() and requests() from its
 * own thread. The stored requests are shared under the mutex, and the destructor stops and joins
 * the thread before it closes the socket.
 */
#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 that keeps each request's body exactly as it arrived
// (the shared test server parses multipart bodies into parts) and answers every request with
// a scripted response, closing the connection after it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawHttpServer {
public:
    struct Request {
        std::string head;  // request line and headers
        std::string body;
    };

    // The answer's status and body for a request.
    using Handler = std::function<std::pair<int, std::string>(const Request&)>;

    RawHttpServer(int status, std::string contentType, std::string body)
        : RawHttpServer([status, body](const Request&) { return std::pair{status, body}; }, std::move(contentType)) {}
    explicit RawHttpServer(Handler handler, std::string contentType = "application/json")
        : handler_(std::move(handler)), contentType_(std::move(contentType)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one and getsockname below reads back which;
        // loopback keeps the server off the network.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawHttpServer() {
        // While idle, serve() looks at the flag about every 50 ms, so the join is short. Closing
        // the socket before the join would pull it from under the poll.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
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
                if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                    auto lower = data.substr(0, headEnd);
                    for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                    auto at = lower.find("content-length:");
                    // 15 is the length of the text searched for; stoul skips the space after it
                    // and stops at the line's end. Without the header the body counts as empty.
                    need = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
                    // A client that sends this header may hold its body back until it gets the
                    // go-ahead, and the loop would wait for bytes that do not come.
                    if (!continued && lower.find("expect: 100-continue") != std::string::npos) {
                        const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
                        ::send(c, go.data(), go.size(), MSG_NOSIGNAL);
                        continued = true;
                    }
                }
                if (headEnd != std::string::npos && data.size() >= headEnd + 4 + need) break;
            }
            Request request;
            if (headEnd != std::string::npos) {
                request = {data.substr(0, headEnd), data.substr(headEnd + 4)};
                // Stored before the answer goes out, so a client that has its answer finds its
                // request in requests(). The lock ends with this block, so the handler may call
                // requests() itself.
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

    Handler handler_;
    std::string contentType_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};
