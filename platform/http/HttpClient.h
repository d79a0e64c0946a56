#pragma once
// HTTP requests for every network peer of the project (model hub, AI and speech providers, relay,
// webhooks). Calls block the calling thread and honour a std::stop_token; failures of the
// transport throw UrlError, so retry classification reads them like any other error.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, compared without regard to case.
std::optional<std::string> headerValue(const Headers& headers, std::string_view name);
// Replaces every value of the header (case-insensitive) with one new value.
void setHeader(Headers& headers, std::string name, std::string value);

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    // Longest time without any data moving, as a request's time-out interval.
    std::chrono::duration<double> timeout{60.0};
    // Limit on the whole transfer; none by default.
    std::optional<std::chrono::duration<double>> totalTimeout;

    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
    void setHeader(std::string name, std::string value) { http::setHeader(headers, std::move(name), std::move(value)); }
};

struct Response {
    int status = 0;
    Headers headers;  // of the final response, after redirects
    std::string url;  // where the final response came from
    std::int64_t expectedContentLength = -1;  // -1 when not announced

    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

struct Proxy {
    std::string host;
    int port = 0;
    bool operator==(const Proxy&) const = default;
};

// Proxies are only ever what the caller passes: none means a direct connection, whatever the
// environment says.
struct ProxySettings {
    std::optional<Proxy> https;  // for https:// requests
    std::optional<Proxy> http;   // for http:// requests
    bool operator==(const ProxySettings&) const = default;
};

struct ClientConfiguration {
    ProxySettings proxies;
    bool followRedirects = true;
    int maxRedirects = 16;
    std::chrono::duration<double> connectTimeout{60.0};
};

// What a streamed transfer does with the response and its body. Both run on the calling thread.
struct StreamCallbacks {
    // Once the final response's headers have arrived, before any of its body. Return false to
    // end the transfer there (the call then returns the response without a body).
    std::function<bool(const Response&)> onResponse;
    // Each piece of the body. Throwing ends the transfer; the exception reaches the caller.
    std::function<void(std::string_view)> onData;
};

class HttpClient {
public:
    explicit HttpClient(ClientConfiguration configuration = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const ClientConfiguration& configuration() const noexcept { return configuration_; }

    // The core call: sends the request and streams the response through the callbacks. A stop
    // requested before the start throws CancellationError; during the transfer, UrlError cancelled.
    // Credential headers (Authorization, Cookie, provider key and token headers) never follow a
    // redirect to another origin or from https to http: there the request goes on without them.
    Response perform(const Request& request, const StreamCallbacks& callbacks, std::stop_token stop = {});

    struct Result {
        Response response;
        std::string body;
    };
    // The whole body in memory.
    Result fetch(const Request& request, std::stop_token stop = {});

    // The body of a 2xx answer written to `destination` (replaced); other statuses write nothing.
    // `onProgress(bytesWritten, expectedTotal)`, the total -1 when unknown.
    Response download(const Request& request, const std::filesystem::path& destination,
                      const std::function<void(std::int64_t, std::int64_t)>& onProgress = {},
                      std::stop_token stop = {});

    // The body of a 2xx answer line by line (line ends "\n" or "\r\n" removed; a last line without
    // an end is delivered too). Other statuses: the body is returned whole in `Result::body`.
    Result streamLines(const Request& request, const std::function<void(std::string_view)>& onLine,
                       std::stop_token stop = {});

private:
    // One exchange. With `redirectTo`, a redirect is not followed: its target (absolute) and status
    // are stored there and an empty response is returned.
    Response performOnce(const Request& request, const StreamCallbacks& callbacks, std::stop_token stop,
                         std::string* redirectTo, int* redirectStatus = nullptr);

    struct Pool;
    ClientConfiguration configuration_;
    std::unique_ptr<Pool> pool_;
};

// Splits a byte stream into lines; pieces may cut a line or a multi-byte character anywhere.
// A line longer than `maxLineLength` bytes (line end not counted) throws
// UrlError(dataLengthExceedsMaximum) rather than growing without end.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(std::string_view)> onLine,
                          std::size_t maxLineLength = std::numeric_limits<std::size_t>::max())
        : onLine_(std::move(onLine)), maxLineLength_(maxLineLength) {}
    void feed(std::string_view data);
    void finish();  // delivers a last line without a line end

private:
    void checkLength(std::size_t length) const;

    std::function<void(std::string_view)> onLine_;
    std::size_t maxLineLength_;
    std::string pending_;
};

}  // namespace platform::http
