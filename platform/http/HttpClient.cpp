/*
 * Runs blocking HTTP exchanges on libcurl's multi interface. fetch, download and streamLines work
 * through the callbacks they hand to perform, which lets libcurl follow redirects or, for requests
 * with credential headers, follows them hop by hop. performOnce borrows a handle pair from the
 * pool, drives it on the calling thread until it finishes, stalls or is stopped, then gives the
 * pair back. Meanwhile the libcurl callbacks gather headers in a Transfer and pass on body bytes
 * only once the final response is known. Exceptions thrown inside them are stored and rethrown
 * after the loop.
 */
#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/core/Error.h"
#include "platform/core/ProcessStop.h"
#include "platform/http/Url.h"
#include "platform/http/UrlError.h"

namespace platform::http {

namespace {

using Clock = std::chrono::steady_clock;

// The size test must come first: std::equal gets no end for b and would read past a shorter one.
// The casts keep bytes above 127 from reaching std::tolower as negative values.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // libcurl hands over header lines with their line end still attached, so the back loses "\r"
    // and "\n" too.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Runs libcurl's process-wide setup once, however many clients are built and on whichever threads.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Write errors caused by our own callbacks need no case here: performOnce deals with a stored
// exception or an early stop before it looks at the curl code.
UrlErrorCode mapCurlCode(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return UrlErrorCode::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return UrlErrorCode::cannotFindHost;
        case CURLE_COULDNT_CONNECT: return UrlErrorCode::cannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3: return UrlErrorCode::networkConnectionLost;
        case CURLE_URL_MALFORMAT: return UrlErrorCode::badURL;
        case CURLE_UNSUPPORTED_PROTOCOL: return UrlErrorCode::unsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS: return UrlErrorCode::httpTooManyRedirects;
        case CURLE_ABORTED_BY_CALLBACK: return UrlErrorCode::cancelled;
        case CURLE_FILESIZE_EXCEEDED: return UrlErrorCode::dataLengthExceedsMaximum;
        case CURLE_BAD_CONTENT_ENCODING: return UrlErrorCode::cannotDecodeContentData;
        case CURLE_WEIRD_SERVER_REPLY: return UrlErrorCode::badServerResponse;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return UrlErrorCode::serverCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE: return UrlErrorCode::secureConnectionFailed;
        default: return UrlErrorCode::unknown;
    }
}

std::string proxyFor(const ProxySettings& proxies, std::string_view scheme) {
    const std::optional<Proxy>* chosen = nullptr;
    if (scheme == "https") chosen = &proxies.https;
    else if (scheme == "http") chosen = &proxies.http;
    if (chosen == nullptr || !*chosen) return "";
    const Proxy& p = **chosen;
    bool ipv6 = p.host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + p.host + "]" : p.host) + ":" + std::to_string(p.port);
}

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request in flight: what libcurl's callbacks see.
struct Transfer {
    const StreamCallbacks* callbacks = nullptr;
    CURL* easy = nullptr;
    bool followRedirects = true;
    bool ownRedirects = false;  // redirects are left to the caller, who follows them itself
    int redirectStatus = 0;     // set when the answer was such a redirect
    // Status and headers of the block being read. Each new status line resets them, so interim
    // answers and followed redirects leave nothing behind in the final response.
    int pendingStatus = 0;
    Headers pendingHeaders;
    // Empty until the final headers are complete. onHeader and onBody both test it: before that,
    // body bytes are dropped; after it, header lines are ignored.
    std::optional<Response> response;
    bool stoppedAfterHeaders = false;
    std::exception_ptr error;
    // Moved forward by received headers, received body and upload progress; performOnce measures
    // the idle time-out from it.
    Clock::time_point lastActivity = Clock::now();

    void deliverResponse() {
        Response r;
        r.status = pendingStatus;
        r.headers = std::move(pendingHeaders);
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) r.url = effective;
        if (auto length = headerValue(r.headers, "Content-Length")) {
            try {
                std::size_t used = 0;
                long long n = std::stoll(*length, &used);
                // The whole value must be a number: "123abc" stops after 3 of 6 characters and is
                // ignored. Such a value, a negative one or one that makes stoll throw leaves the
                // length at -1.
                if (used == length->size() && n >= 0) r.expectedContentLength = n;
            } catch (...) {
            }
        }
        // Stored before the callback runs, so that the response is there to return when onResponse
        // asks to stop.
        response = std::move(r);
        if (callbacks->onResponse && !callbacks->onResponse(*response)) stoppedAfterHeaders = true;
    }
};

// Called by libcurl once per header line. Returning n continues the transfer; any other count
// makes libcurl abort it.
size_t onHeader(char* buffer, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (t->response) return n;  // trailers
    std::string_view line(buffer, n);
    try {
        if (line.rfind("HTTP/", 0) == 0) {
            t->pendingHeaders.clear();
            t->pendingStatus = 0;
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                // Takes the three characters after the first space, so "HTTP/1.1 200 OK" and
                // "HTTP/2 200" both build up 2, 20, 200.
                auto code = line.substr(space + 1, 3);
                int status = 0;
                for (char c : code) status = std::isdigit(static_cast<unsigned char>(c)) ? status * 10 + (c - '0') : status;
                t->pendingStatus = status;
            }
            return n;
        }
        std::string_view content = trim(line);
        if (content.empty()) {
            const int status = t->pendingStatus;
            // An interim answer such as 103 is not the response; the next status line starts over.
            if (status >= 100 && status < 200) return n;
            // Only a redirect that will be followed is held back. A 302 without Location, or a
            // 304, is delivered as the final answer.
            if (t->followRedirects && isFollowedRedirect(status) && headerValue(t->pendingHeaders, "Location")) {
                if (t->ownRedirects) t->redirectStatus = status;
                return n;
            }
            t->deliverResponse();
            // Zero makes libcurl fail the transfer; performOnce recognises the deliberate stop by
            // stoppedAfterHeaders and does not report an error.
            return t->stoppedAfterHeaders ? 0 : n;
        }
        // A folded header continues the previous value: "X-A: one" followed by " two" becomes "one
        // two". The raw line is tested because trimming has removed the leading blank from
        // content.
        if ((line.front() == ' ' || line.front() == '\t') && !t->pendingHeaders.empty()) {
            auto& value = t->pendingHeaders.back().second;
            value.push_back(' ');
            value.append(content);
            return n;
        }
        auto colon = content.find(':');
        if (colon == std::string_view::npos) return n;
        t->pendingHeaders.emplace_back(std::string(trim(content.substr(0, colon))),
                                       std::string(trim(content.substr(colon + 1))));
        return n;
    } catch (...) {
        // An exception must not unwind through libcurl's C frames. It waits here until performOnce
        // rethrows it.
        t->error = std::current_exception();
        return 0;
    }
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (!t->response) return n;  // body of a response that is not the final one
    try {
        if (t->callbacks->onData) t->callbacks->onData(std::string_view(data, n));
        return n;
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
}

// Headers that carry a credential: the standard ones, and the key and token headers of
// providers ("x-api-key", "xi-api-key", ...).
bool isCredentialHeader(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie") return true;
    // A substring test, so it is deliberately broad in effect: "Idempotency-Key" counts as well. A
    // match sends the request through perform's own redirect loop and drops the header when the
    // origin changes.
    for (std::string_view part : {"key", "token", "secret", "auth", "password", "session"})
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Writes a body to a file descriptor, throwing on failure.
class FileOutput {
public:
    explicit FileOutput(const std::filesystem::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("open");
    }
    ~FileOutput() {
        if (fd_ >= 0) ::close(fd_);
    }
    void write(std::string_view data) {
        // A single write may take only part of the data, so the loop goes on with the rest; a call
        // interrupted by a signal is simply repeated.
        while (!data.empty()) {
            ssize_t w = ::write(fd_, data.data(), data.size());
            if (w < 0) {
                if (errno == EINTR) continue;
                fail("write");
            }
            data.remove_prefix(static_cast<size_t>(w));
        }
    }
    void close() {
        int fd = fd_;
        // Cleared before closing, so that the destructor does not close the same descriptor again
        // when fail throws.
        fd_ = -1;
        if (::close(fd) != 0) fail("close");
    }

private:
    // Reads errno, so it has to be called directly after the system call that failed.
    [[noreturn]] void fail(const char* what) {
        throw std::filesystem::filesystem_error(what, path_, std::error_code(errno, std::generic_category()));
    }
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return std::nullopt;
}

void setHeader(Headers& headers, std::string name, std::string value) {
    // Erasing comes first because the predicate still needs name, which the next line moves away.
    // The header ends up last in the list, wherever it stood before.
    std::erase_if(headers, [&](const auto& h) { return equalsNoCase(h.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

// Idle handles kept with their connection caches, so that requests to one host reuse a
// connection as a browser or curl would.
struct HttpClient::Pool {
    struct Slot {
        CURLM* multi = nullptr;
        CURL* easy = nullptr;
    };
    std::mutex mutex;
    std::vector<Slot> idle;

    Slot acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                // The most recently released pair goes out first, whatever host it last talked to;
                // its connections are reused if they fit the new request.
                Slot s = idle.back();
                idle.pop_back();
                return s;
            }
        }
        Slot s{curl_multi_init(), curl_easy_init()};
        if (!s.multi || !s.easy) {
            // One of the two may have been created, and destroy skips the null one.
            destroy(s);
            throw UrlError(UrlErrorCode::unknown, "cannot create a transfer handle");
        }
        return s;
    }
    void release(Slot s) {
        // Clears all options, including pointers to the finished request's headers, body and
        // Transfer, while live connections stay open for reuse.
        curl_easy_reset(s.easy);
        std::lock_guard lock(mutex);
        // Limits idle pairs, not parallel requests: when ten transfers end together, eight pairs
        // are kept and two destroyed.
        if (idle.size() < 8) {
            idle.push_back(s);
            return;
        }
        destroy(s);
    }
    static void destroy(Slot s) {
        if (s.easy) curl_easy_cleanup(s.easy);
        if (s.multi) curl_multi_cleanup(s.multi);
    }
    // Frees only idle pairs. A running request holds a reference to this pool, so the client must
    // outlive its calls.
    ~Pool() {
        for (auto& s : idle) destroy(s);
    }
};

HttpClient::HttpClient(ClientConfiguration configuration)
    : configuration_(std::move(configuration)), pool_(std::make_unique<Pool>()) {
    // Must run before the first handle is created; building the pool creates none, so this place
    // is early enough.
    globalInit();
}

// Defined here because unique_ptr needs the complete Pool type to delete it, and the header only
// declares it.
HttpClient::~HttpClient() = default;

Response HttpClient::perform(const Request& request, const StreamCallbacks& callbacks, std::stop_token stop) {
    const bool credentials = std::any_of(request.headers.begin(), request.headers.end(),
                                         [](const auto& h) { return isCredentialHeader(h.first); });
    // With no credential to protect, libcurl may follow redirects itself; with following switched
    // off, a redirect is returned like any other answer.
    if (!configuration_.followRedirects || !credentials) return performOnce(request, callbacks, stop, nullptr);

    // libcurl keeps custom headers on a redirect to another host (it drops only its own
    // Authorization), so a request with a credential follows its redirects here: the credential
    // goes only to the origin it was meant for, and never over plain http once it went encrypted.
    Request hop = request;
    const auto origin = Url::parse(request.url);
    bool stripped = false;
    for (int redirects = 0;; ++redirects) {
        std::string location;
        int status = 0;
        Response response = performOnce(hop, callbacks, stop, &location, &status);
        // performOnce fills location only for a redirect to follow, so an empty one means this is
        // the final response, already passed to the callbacks.
        if (location.empty()) return response;
        // With the default of 16, sixteen redirects are followed and the seventeenth throws.
        if (redirects >= configuration_.maxRedirects) throw UrlError(UrlErrorCode::httpTooManyRedirects);
        auto target = Url::parse(location);
        if (!target || (target->scheme != "http" && target->scheme != "https"))
            throw UrlError(UrlErrorCode::unsupportedURL, location);
        const auto from = Url::parse(hop.url);
        const bool downgrade = from && from->scheme == "https" && target->scheme == "http";
        // Comparing with the first URL is enough: as long as nothing has been stripped, every hop
        // so far had that same origin.
        if (!stripped && (downgrade || !origin || !target->sameOrigin(*origin))) {
            std::erase_if(hop.headers, [](const auto& h) { return isCredentialHeader(h.first); });
            stripped = true;
        }
        // As libcurl does by default: 303, and 301/302 after a POST, go on as GET without a body.
        if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
            // HEAD stays HEAD, since a GET would bring a body the caller did not ask for. 307 and
            // 308 never get here and keep method and body.
            if (hop.method != "HEAD") hop.method = "GET";
            hop.body.clear();
        }
        hop.url = location;
        // The hop has no credential header left, so this call takes the direct path and the
        // recursion is one level deep.
        if (stripped) return perform(hop, callbacks, stop);
    }
}

Response HttpClient::performOnce(const Request& request, const StreamCallbacks& callbacks, std::stop_token own,
                                 std::string* redirectTo, int* redirectStatus) {
    // A quitting process ends every transfer, also one whose caller passed no token.
    const StopWithProcess joined(std::move(own));
    const std::stop_token stop = joined.token();
    // Checked before a handle is borrowed; this early stop has its own exception type, unlike one
    // during the transfer.
    if (stop.stop_requested()) throw CancellationError();
    auto url = Url::parse(request.url);
    if (!url || url->host.empty()) throw UrlError(UrlErrorCode::badURL, request.url);
    if (url->scheme != "http" && url->scheme != "https") throw UrlError(UrlErrorCode::unsupportedURL, request.url);

    Pool::Slot slot = pool_->acquire();
    // Destructors run in reverse order: Remover below detaches the easy handle first, then this
    // returns the pair. Declared later, it would put a handle still attached to its multi into the
    // pool.
    struct Releaser {
        Pool& pool;
        Pool::Slot slot;
        ~Releaser() { pool.release(slot); }
    } releaser{*pool_, slot};
    CURL* easy = slot.easy;

    Transfer t;
    t.callbacks = &callbacks;
    t.easy = easy;
    t.followRedirects = configuration_.followRedirects;
    t.ownRedirects = redirectTo != nullptr;

    // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    auto appendHeader = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
        if (!next) throw UrlError(UrlErrorCode::unknown, "out of memory");
        // Appending to a non-empty list returns the same head. Without release, reset would free
        // the very list it is about to hold. On failure the old list is still owned and gets
        // freed.
        headerList.release();
        headerList.reset(next);
    };
    // libcurl reads "Name:" as an order to leave the header out; "Name;" is its way to send one
    // with an empty value.
    for (const auto& [name, value] : request.headers)
        appendHeader(value.empty() ? name + ";" : name + ": " + value);
    // Removes the "Expect: 100-continue" that libcurl may add to larger uploads, which would make
    // it wait for an interim answer before sending the body.
    appendHeader("Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The scheme check above covers only the first URL; this one holds for redirects libcurl
    // follows.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which does not work with requests on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, configuration_.followRedirects && !redirectTo ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(configuration_.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // Always set: libcurl would otherwise read proxy variables of the environment on its own.
    const std::string proxy = proxyFor(configuration_.proxies, url->scheme);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    // Otherwise a proxy's "200" to CONNECT would pass through onHeader and be delivered as the
    // final response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // At least 1 ms, because zero selects libcurl's default here and means no limit for the total
    // time-out: 0.0004 s gives 0.4 and is raised to 1.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, configuration_.connectTimeout.count() * 1000.0)));
    if (request.totalTimeout)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, request.totalTimeout->count() * 1000.0)));

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // POSTFIELDS turns the request into a POST, and CUSTOMREQUEST changes only the method
        // word, so PUT with a body works this way. A POST without a body still needs it, with size
        // 0.
        if (request.method == "POST" || !request.body.empty()) {
            // The explicit size lets the body contain zero bytes; libcurl would otherwise measure
            // it as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // Not copied by libcurl: the caller's request must stay unchanged until this call
            // returns.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

    CURLM* multi = slot.multi;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) throw UrlError(UrlErrorCode::unknown, "cannot start transfer");
    struct Remover {
        CURLM* multi;
        CURL* easy;
        ~Remover() { curl_multi_remove_handle(multi, easy); }
    } remover{multi, easy};

    enum class End { none, done, cancelled, idle } end = End::none;
    CURLcode result = CURLE_OK;
    {
        // A stop request from another thread interrupts the poll at once. The scope matters: the
        // callback's destructor waits for a running wakeup, so the multi handle is not returned to
        // the pool while that thread still uses it.
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        const auto idleLimit = std::chrono::duration_cast<Clock::duration>(request.timeout);
        curl_off_t lastUploaded = 0;
        while (end == End::none) {
            int running = 0;
            // Does what is possible without waiting, and runs onHeader and onBody on this thread.
            if (curl_multi_perform(multi, &running) != CURLM_OK) throw UrlError(UrlErrorCode::unknown, "transfer failed");
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    end = End::done;
                }
            }
            // A finished transfer wins over a stop that arrives during the same pass.
            if (end != End::none) break;
            if (stop.stop_requested()) {
                end = End::cancelled;
                break;
            }
            curl_off_t uploaded = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            const auto now = Clock::now();
            // The callbacks see only incoming data, so without this a long upload with a silent
            // server would count as idle.
            if (uploaded != lastUploaded) {
                lastUploaded = uploaded;
                t.lastActivity = now;
            }
            if (now - t.lastActivity >= idleLimit) {
                end = End::idle;
                break;
            }
            // The extra millisecond makes up for truncation: with 0.4 ms left the wait is 1 ms
            // instead of a busy loop at 0. Long waits are cut to one second, so 57 s left polls
            // for 1000 ms and checks again.
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit - (now - t.lastActivity)) +
                        std::chrono::milliseconds(1);
            int waitMs = static_cast<int>(std::clamp<long long>(wait.count(), 1, 1000));
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }

    // Comes first because libcurl reports a callback's exception merely as a write error; the
    // caller should get the original.
    if (t.error) std::rethrow_exception(t.error);
    if (end == End::cancelled) throw UrlError(UrlErrorCode::cancelled);
    if (end == End::idle) throw UrlError(UrlErrorCode::timedOut);
    // Must precede the check of result, which holds a failure after a deliberate stop.
    if (t.stoppedAfterHeaders && t.response) return std::move(*t.response);
    if (result != CURLE_OK) throw UrlError(mapCurlCode(result), curl_easy_strerror(result));
    if (t.redirectStatus && !t.response) {
        char* location = nullptr;
        // libcurl resolves a relative Location against the request URL. The string belongs to the
        // handle, so it is copied before the pair is released and reset.
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            *redirectTo = location;
            *redirectStatus = t.redirectStatus;
            return Response{};
        }
        t.deliverResponse();  // a Location that names nothing: the redirect is the answer
    }
    if (!t.response) {
        // A response without a blank line after its headers (or none at all).
        if (t.pendingStatus == 0) throw UrlError(UrlErrorCode::badServerResponse);
        t.deliverResponse();
    }
    return std::move(*t.response);
}

HttpClient::Result HttpClient::fetch(const Request& request, std::stop_token stop) {
    Result result;
    StreamCallbacks callbacks;
    callbacks.onResponse = [&](const Response& r) {
        // The announced length is only a hint from the server, so at most 64 MiB is reserved
        // ahead; a longer body still grows as it arrives.
        if (r.expectedContentLength > 0)
            result.body.reserve(static_cast<size_t>(std::min<std::int64_t>(r.expectedContentLength, 64 << 20)));
        return true;
    };
    callbacks.onData = [&](std::string_view data) { result.body.append(data); };
    result.response = perform(request, callbacks, std::move(stop));
    return result;
}

Response HttpClient::download(const Request& request, const std::filesystem::path& destination,
                              const std::function<void(std::int64_t, std::int64_t)>& onProgress,
                              std::stop_token stop) {
    std::optional<FileOutput> out;
    std::int64_t written = 0;
    std::int64_t total = -1;
    StreamCallbacks callbacks;
    callbacks.onResponse = [&](const Response& r) {
        if (r.isSuccess()) {
            // Opened only on success, so an existing file survives a 404 untouched. A failure to
            // open is thrown inside onHeader's try block and reaches the caller through
            // performOnce.
            out.emplace(destination);
            total = r.expectedContentLength;
        }
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        if (!out) return;
        out->write(data);
        written += static_cast<std::int64_t>(data.size());
        if (onProgress) onProgress(written, total);
    };
    Response r = perform(request, callbacks, std::move(stop));
    // Closed explicitly so that an error reported by close reaches the caller; the destructor,
    // which runs when perform throws, ignores it.
    if (out) out->close();
    return r;
}

HttpClient::Result HttpClient::streamLines(const Request& request, const std::function<void(std::string_view)>& onLine,
                                           std::stop_token stop) {
    Result result;
    LineSplitter splitter(onLine);
    bool lines = false;
    StreamCallbacks callbacks;
    callbacks.onResponse = [&](const Response& r) {
        lines = r.isSuccess();
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        // lines is settled by onResponse before any body arrives, so one body never goes partly to
        // each side.
        if (lines) splitter.feed(data);
        else result.body.append(data);
    };
    result.response = perform(request, callbacks, std::move(stop));
    // Reached only when the transfer succeeded; after an exception an unfinished line is not
    // delivered.
    if (lines) splitter.finish();
    return result;
}

// The first comparison also keeps length - 1 from wrapping around when length is 0.
void LineSplitter::checkLength(std::size_t length) const {
    // One byte more for the "\r" of a "\r\n" line end.
    if (length > maxLineLength_ && length - 1 > maxLineLength_)
        throw UrlError(UrlErrorCode::dataLengthExceedsMaximum,
                       "a line longer than " + std::to_string(maxLineLength_) + " bytes");
}

void LineSplitter::feed(std::string_view data) {
    // A line end is one byte that never occurs inside a multi-byte character, so cutting only
    // there keeps every character whole.
    while (!data.empty()) {
        auto nl = data.find('\n');
        // Checked before appending, so pending_ stays bounded even if no line end ever comes.
        // Without a newline nl is npos, and min turns it into the size of the whole piece.
        checkLength(pending_.size() + std::min(nl, data.size()));
        if (nl == std::string_view::npos) {
            pending_.append(data);
            return;
        }
        std::string_view piece = data.substr(0, nl);
        data.remove_prefix(nl + 1);
        if (pending_.empty()) {
            // The view points into the caller's buffer, so onLine must copy what it wants to keep.
            if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
            onLine_(piece);
        } else {
            pending_.append(piece);
            // The "\r" may have come with an earlier piece: "ab\r" and then "\ncd" delivers "ab"
            // and keeps "cd" pending.
            if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
            std::string line = std::move(pending_);
            // Emptied before the callback, so that an exception from onLine does not leave the
            // delivered line in the buffer.
            pending_.clear();
            onLine_(line);
        }
    }
}

void LineSplitter::finish() {
    // Input that ended with a line end leaves nothing here, so no extra empty line is delivered.
    if (pending_.empty()) return;
    std::string line = std::move(pending_);
    pending_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    onLine_(line);
}

}  // namespace platform::http
