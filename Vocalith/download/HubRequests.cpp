/*
 * Prepares requests to the model hub and interprets what comes back: the access token, the retry
 * and paging headers, and bodies that turn out to be markup. The header readers answer nullopt for
 * input they cannot use and leave the decision to their caller, while the body checks throw
 * DownloadError. The fetch at the end joins these parts for documents small enough to hold in
 * memory, running its checks from status to headers to body. The shared session is also created
 * here, on first use.
 */
#include "Vocalith/download/HubRequests.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "platform/http/Url.h"

namespace vocalith {

namespace {

// A fixed set of ASCII characters, so the answer does not change with the process locale as
// std::isspace can.
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && isSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Length of the valid UTF-8 sequence at `s`, 0 when it is not valid.
size_t utf8SequenceLength(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads the first byte without a check, so the text must not be empty; both callers test that
    // first.
    unsigned char c = b(0);
    // The high bits of the lead byte give the length: 0xE2 shifted right by 4 is 0xE, hence 3
    // bytes. A continuation byte such as 0x82 fits no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // Lead bytes 0xC0 and 0xC1 can only spell characters that fit in one byte: C1 81 would be
    // 0x41, plain "A". Such overlong forms are invalid UTF-8.
    if (n == 2 && c < 0xC2) return 0;
    if (n == 3) {
        // For E2 82 AC this gives 0x2000 + 0x80 + 0x2C = 0x20AC, which is accepted. Values below
        // 0x800 would fit in two bytes, and D800 to DFFF are surrogates, which UTF-8 does not
        // allow.
        unsigned cp = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    }
    if (n == 4) {
        unsigned cp = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    }
    return n;
}

bool isValidUTF8(std::string_view s) {
    while (!s.empty()) {
        size_t n = utf8SequenceLength(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

// The first `count` characters (code points) of valid UTF-8 text.
std::string_view prefixCharacters(std::string_view s, size_t count) {
    size_t at = 0;
    // Steps by whole sequences, so a snippet never ends inside a character. The minimum of 1 keeps
    // the position moving even on a byte that is not valid.
    for (size_t i = 0; i < count && at < s.size(); ++i) at += std::max<size_t>(1, utf8SequenceLength(s.substr(at)));
    return s.substr(0, at);
}

// The whole text must be a number, so "120 " and "12x" give nullopt. from_chars does not take a
// leading plus, which is why it is stripped here; "+5" gives 5, but "+-5" is refused. It does
// accept "nan" and "inf", so a caller has to expect them.
std::optional<double> parseNumber(std::string_view text) {
    if (text.empty() || isSpace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    std::string_view digits = text;
    const bool plus = digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    if (digits.empty() || (plus && (digits.front() == '+' || digits.front() == '-'))) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Seconds since the epoch: a date far from now stays exact where a clock's nanoseconds would
// overflow.
std::optional<std::time_t> parseHttpDate(const std::string& text) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    // strptime stops where the format ends, so text left over after "GMT" has to be refused
    // separately.
    if (end == nullptr || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift the date by the local time zone.
    std::time_t t = ::timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

}  // namespace

// The order of the names is their priority: the first variable that is set wins. The environment
// is read at each call and nothing is cached.
std::optional<std::string> hubAccessToken() {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"})
        if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
}

std::optional<std::string> hubAuthorization(const std::string& url) {
    auto token = hubAccessToken();
    if (!token) return std::nullopt;
    auto parsed = platform::http::Url::parse(url);
    if (!parsed) return std::nullopt;
    // Plain http is allowed only to the loopback host, where the token does not cross a network in
    // clear text. For other addresses the result is nullopt and the request goes out without the
    // header.
    if (parsed->scheme == "https" || (parsed->scheme == "http" && parsed->isLoopback())) return "Bearer " + *token;
    return std::nullopt;
}

// The header may hold seconds or a date. "120" gives 120, a date 30 seconds after now gives 30,
// and a date already past gives 0. An absent or unreadable header gives nullopt, which callers
// treat as no hint, unlike a delay of 0.
std::optional<double> parseRetryAfter(const platform::http::Response& response,
                                      std::chrono::system_clock::time_point now) {
    auto value = response.header("Retry-After");
    if (!value) return std::nullopt;
    // NaN needs its own test because every comparison with it is false, and it would slip past the
    // check for negative numbers.
    if (auto number = parseNumber(*value)) return (std::isnan(*number) || *number < 0) ? 0.0 : *number;
    auto date = parseHttpDate(*value);
    if (!date) return std::nullopt;
    const auto nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    double seconds = static_cast<double>(*date) - nowSeconds;
    return seconds > 0 ? seconds : 0.0;
}

// Goes through the links one by one. For <A>; rel="prev", <B>; rel="next" the first link has the
// wrong relation, the search resumes after the comma, and B is returned.
std::optional<std::string> nextPageURL(const platform::http::Response& response) {
    auto header = response.header("Link");
    if (!header) return std::nullopt;
    std::string_view rest(*header);
    while (true) {
        auto open = rest.find('<');
        if (open == std::string_view::npos) return std::nullopt;
        auto close = rest.find('>', open);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view target = rest.substr(open + 1, close - open - 1);
        std::string_view afterTarget = rest.substr(close + 1);
        // The comma is looked for only after the closing bracket, so one inside the address does
        // not split the link.
        auto comma = afterTarget.find(',');
        // Only the parameters are lowered; the address keeps its case, since paths and cursors can
        // depend on it.
        std::string params = lower(afterTarget.substr(0, comma));
        auto rel = params.find("rel=");
        if (rel != std::string::npos) {
            std::string_view value(params);
            value.remove_prefix(rel + 4);
            value = value.substr(0, value.find(';'));
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            while (!value.empty() && value.front() == '"') value.remove_prefix(1);
            while (!value.empty() && value.back() == '"') value.remove_suffix(1);
            size_t at = 0;
            // One rel value may name several relations separated by spaces, so "prev next" matches
            // as well. Whole words are compared, and "nextish" does not match.
            while (at < value.size()) {
                auto space = value.find(' ', at);
                auto piece = value.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
                if (piece == "next") {
                    std::string url(target);
                    if (!platform::http::Url::parse(url)) return std::nullopt;
                    return url;
                }
                if (space == std::string_view::npos) break;
                at = space + 1;
            }
        }
        if (comma == std::string_view::npos) return std::nullopt;
        rest = afterTarget.substr(comma + 1);
    }
}

bool looksLikeHTML(std::string_view bytes) {
    // Invalid UTF-8 would decode to replacement characters, which are neither white space nor
    // markup, so the ASCII test below answers the same.
    std::string_view head = trimSpaces(bytes.substr(0, 512));
    // Fourteen characters are just enough for the longest opening tested, "<!doctype html".
    std::string start = lower(head.substr(0, 14));
    return start.rfind("<!doctype html", 0) == 0 || start.rfind("<html", 0) == 0 || start.rfind("<?xml", 0) == 0;
}

// Stricter than looksLikeHTML: any valid text whose first visible character is "<" is refused,
// because no JSON document can start with it. Empty or blank text passes here and is left to the
// parser.
void rejectHTMLBody(std::string_view bytes, const std::string& path) {
    std::string_view head = bytes.substr(0, 512);
    if (isValidUTF8(head)) {
        std::string_view text = trimSpaces(head);
        if (!text.empty() && text.front() == '<')
            throw DownloadError::htmlErrorResponse(path, std::string(prefixCharacters(text, 100)));
        return;
    }
    // Reached when the head is not valid UTF-8, which also happens when the cut at 512 bytes
    // splits a character. Only the known openings count then, and the snippet stays empty because
    // the bytes may not be printable text.
    if (looksLikeHTML(bytes)) throw DownloadError::htmlErrorResponse(path, "");
}

platform::http::Request makeHubRequest(const std::string& url, double timeout) {
    platform::http::Request request;
    request.url = url;
    request.timeout = std::chrono::duration<double>(timeout);
    if (auto auth = hubAuthorization(url)) request.setHeader("Authorization", *auth);
    return request;
}

platform::http::HttpClient& HubConnection::session() {
    // Initialisation of a local static is thread-safe, so concurrent first callers get the same
    // client. It is never deleted, so code running during process exit can still use it.
    static platform::http::HttpClient* session = [] {
        platform::http::ClientConfiguration configuration;
        if (auto proxies = ModelRegistry::proxyDictionaryFromEnvironment()) configuration.proxies = *proxies;
        return new platform::http::HttpClient(configuration);  // lives for the process
    }();
    return *session;
}

namespace DownloadUtils {

// The attempt number is accepted but unused. The status is judged before the content, so a 404
// with an HTML body is reported as a failed download and not as an invalid artifact.
std::string fetchFileAttempt(int, const std::string& description, platform::http::HttpClient& session,
                             const platform::http::Request& request, std::stop_token stop, std::int64_t maxBytes,
                             const StallCheck& stall) {
    if (HubConnection::offlineMode) throw DownloadError::networkDisabled("fetchFile(" + description + ")");
    auto [response, body] = fetchCapped(session, request, description, maxBytes, std::move(stop), stall);
    const int status = response.status;
    if (status == 429 || status == 503) {
        auto error = DownloadError::rateLimited(
            status, "Rate limited while fetching " + description + " (HTTP " + std::to_string(status) + ")");
        if (auto delay = parseRetryAfter(response)) throw RetryPolicy::RetryAfterHint(error, *delay);
        throw error;
    }
    if (status < 200 || status > 299) throw DownloadError::downloadFailed(description, httpStatusError(status).share());
    if (auto type = response.header("Content-Type")) {
        std::string lowered = lower(*type);
        if (lowered.find("text/html") != std::string::npos)
            throw DownloadError::invalidArtifact(description, "server returned Content-Type: " + lowered);
    }
    if (body.empty()) throw DownloadError::invalidArtifact(description, "empty file");
    if (looksLikeHTML(body)) throw DownloadError::invalidArtifact(description, "response body begins with HTML markup");
    // A structured binding is not moved implicitly on return; without the move the whole body
    // would be copied.
    return std::move(body);
}

}  // namespace DownloadUtils

}  // namespace vocalith
