/*
 * Runs an httplib server on a thread of its own and answers from a list of routes that tests can
 * extend while it runs. Each request is copied into a plain HttpRequest, logged and matched
 * against the list; the chosen handler's HttpResponse is then turned into a fixed, length-declared
 * or chunked httplib answer. Routes and log are shared between the test and the server's threads,
 * so both are used only under the mutex.
 */
#include "platform/testsupport/LocalHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <regex>
#include <thread>

namespace testsupport {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // tolower needs the cast, as a negative char is outside its range.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct Route {
    std::string method;
    std::regex pattern;
    HttpHandler handler;
    // Above 0 it counts the scripted answers left. An entry that has come down to 0 stays in the
    // list but matches neither search in handle.
    int remaining = -1;  // -1: unlimited
};

// Lets a stream callback write without knowing httplib. It keeps only a reference to the sink, so
// it is made anew inside each provider call and must not be kept after it.
class SinkAdapter : public HttpSink {
public:
    explicit SinkAdapter(httplib::DataSink& sink) : sink_(sink) {}
    bool write(std::string_view data) override {
        if (!sink_.is_writable()) return false;
        return sink_.write(data.data(), data.size());
    }

private:
    httplib::DataSink& sink_;
};

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsNoCase(h.first, name); });
}

HttpResponse HttpResponse::text(int status, std::string body, std::string contentType) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

HttpResponse HttpResponse::json(int status, std::string body) { return text(status, std::move(body), "application/json"); }

HttpResponse& HttpResponse::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

struct LocalHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    // Set in the constructor before the thread starts and not changed later, so it is read without
    // the mutex.
    int port = 0;
    mutable std::mutex mutex;
    std::vector<Route> routes;  // newest last
    std::vector<HttpRequest> log;

    void handle(const httplib::Request& req, httplib::Response& res) {
        // Answers go out exactly as the handler made them: httplib would otherwise apply the
        // request's Range to them a second time (a scripted 206 or 429 then comes out mangled).
        const_cast<httplib::Request&>(req).ranges.clear();
        HttpRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.body = req.body;
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);

        // Copied out of the list so that it can run after the lock is released. A handler may then
        // call route() or requests() itself, which would deadlock under the mutex, and a slow one
        // does not hold up other requests.
        HttpHandler handler;
        {
            std::lock_guard lock(mutex);
            // Logged before the answer is made, so a client that has its response can already find
            // the request in the log, also when the answer is a 404.
            log.push_back(r);
            auto matches = [&](const Route& route) {
                // A GET route also answers HEAD, but the handler still sees HEAD as the method.
                if (route.method != "*" && route.method != r.method && !(r.method == "HEAD" && route.method == "GET"))
                    return false;
                return std::regex_match(r.path, route.pattern);
            };
            // Scripted answers first, oldest first; then routes, newest first.
            for (auto& route : routes) {
                // With two scripted answers for one path, the first request gets the one added
                // first, the second gets the other, and the third falls through to the routes. The
                // count drops under the lock, so parallel requests cannot take the same turn
                // twice.
                if (route.remaining > 0 && matches(route)) {
                    --route.remaining;
                    handler = route.handler;
                    break;
                }
            }
            for (auto it = routes.rbegin(); !handler && it != routes.rend(); ++it)
                if (it->remaining < 0 && matches(*it)) handler = it->handler;
        }
        HttpResponse out = handler ? handler(r) : HttpResponse::text(404, "not found");
        res.status = out.status;
        for (const auto& [k, v] : out.headers) res.set_header(k, v);
        if (!out.stream) {
            res.set_content(out.body, out.contentType);
            return;
        }
        // httplib calls the provider after handle has returned, so the callback has to outlive
        // out. The shared pointer also lets copies of the provider lambda use one callback and
        // whatever state it holds.
        auto stream = std::make_shared<std::function<bool(HttpSink&)>>(std::move(out.stream));
        if (out.declaredLength) {
            // With 100 bytes declared and 60 written, httplib asks again for the remaining 40. The
            // flag, shared by all copies of the provider, then ends the answer instead of running
            // the stream from its start a second time.
            auto done = std::make_shared<std::atomic<bool>>(false);
            res.set_content_provider(*out.declaredLength, out.contentType,
                                     [stream, done](size_t, size_t, httplib::DataSink& sink) {
                                         // Called again while fewer bytes than declared were sent:
                                         // the stream is over, so cut the connection.
                                         if (done->exchange(true)) return false;
                                         SinkAdapter adapter(sink);
                                         return (*stream)(adapter);
                                     });
        } else {
            res.set_chunked_content_provider(out.contentType, [stream](size_t, httplib::DataSink& sink) {
                SinkAdapter adapter(sink);
                if (!(*stream)(adapter)) return false;
                // Chunked answers have no length to reach, so the end must be announced; without
                // it httplib would call the provider again.
                sink.done();
                return true;
            });
        }
    }
};

LocalHttpServer::LocalHttpServer() : impl_(std::make_unique<Impl>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    impl_->server.Patch(".*", handler);
    impl_->server.Delete(".*", handler);
    impl_->server.Options(".*", handler);
    impl_->server.set_keep_alive_max_count(100);
    // Headers and body leave in separate writes; without this, Nagle's algorithm holds the body
    // back until the client's delayed acknowledgement, some 40 ms per answer.
    impl_->server.set_tcp_nodelay(true);
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("LocalHttpServer: cannot bind 127.0.0.1");
    // The port is bound before the thread starts, so it is known when the constructor returns. The
    // wait that follows holds the test back until the server is running.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::stop() {
    impl_->server.stop();
    // join may be called only once, so the check lets the destructor follow an explicit stop().
    if (impl_->thread.joinable()) impl_->thread.join();
}

void LocalHttpServer::route(std::string method, std::string pathPattern, HttpHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back({std::move(method), std::regex(pathPattern), std::move(handler), -1});
}

void LocalHttpServer::scriptNext(std::string method, std::string pathPattern, HttpResponse response, int count) {
    std::lock_guard lock(impl_->mutex);
    // The lambda holds its own copy of the response and returns a fresh copy each time, so one
    // script can serve several requests.
    impl_->routes.push_back({std::move(method), std::regex(pathPattern),
                             [response](const HttpRequest&) { return response; }, count});
}

int LocalHttpServer::port() const noexcept { return impl_->port; }

std::string LocalHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy taken under the lock, which later requests do not change.
    return impl_->log;
}

std::size_t LocalHttpServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

void LocalHttpServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

}  // namespace testsupport
