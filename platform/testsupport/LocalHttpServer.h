#pragma once
// A scriptable HTTP server on 127.0.0.1 and an ephemeral port, for tests that need a network
// peer (fake model hub, fake AI providers, webhook receivers). It logs every request it gets.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query as sent
    std::multimap<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header, compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// Where a streamed body writes; write() returns false once the client has gone.
class HttpSink {
public:
    virtual ~HttpSink() = default;
    virtual bool write(std::string_view data) = 0;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/octet-stream";

    // A streamed body in place of `body`. Return true when the body is complete, false to cut
    // the connection. With `declaredLength`, the response announces that Content-Length (a
    // shorter stream then looks truncated to the client); without it, chunked encoding is used.
    std::function<bool(HttpSink&)> stream;
    std::optional<std::size_t> declaredLength;

    static HttpResponse text(int status, std::string body, std::string contentType = "text/plain");
    static HttpResponse json(int status, std::string body);
    HttpResponse& header(std::string name, std::string value);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class LocalHttpServer {
public:
    LocalHttpServer();  // starts listening at once
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Routes are tried newest first; `pathPattern` is a full-match ECMAScript regular expression
    // and `method` may be "*". Unrouted requests get 404.
    void route(std::string method, std::string pathPattern, HttpHandler handler);
    // Answers the next `count` requests that match with `response`, before any route.
    void scriptNext(std::string method, std::string pathPattern, HttpResponse response, int count = 1);

    int port() const noexcept;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
