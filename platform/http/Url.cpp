/*
 * Splits URLs into their parts with libcurl's URL parser and answers questions about them. parse
 * yields either a filled Url or nothing, and the scheme is stored in lower case, which
 * effectivePort and sameOrigin rely on.
 */
#include "platform/http/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform::http {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// A component that is absent gives an empty string. libcurl allocates the value, so it is copied
// and freed here.
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(u, which, &value, flags) != CURLUE_OK || value == nullptr) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // An embedded zero byte would cut the text short in c_str, so that text and the parsed parts
    // would disagree.
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::string s(text);
    std::unique_ptr<CURLU, UrlHandleDeleter> u(curl_url());
    if (!u) return std::nullopt;
    // Any scheme parses (proxies may say socks5://); no scheme is guessed.
    if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;
    Url url;
    url.text = std::move(s);
    url.scheme = lower(part(u.get(), CURLUPART_SCHEME));
    url.user = part(u.get(), CURLUPART_USER);
    url.password = part(u.get(), CURLUPART_PASSWORD);
    url.host = part(u.get(), CURLUPART_HOST);
    // "[::1]" is stored as "::1", the form isLoopback compares with.
    if (url.host.size() >= 2 && url.host.front() == '[' && url.host.back() == ']')
        url.host = url.host.substr(1, url.host.size() - 2);
    std::string port = part(u.get(), CURLUPART_PORT);
    if (!port.empty()) url.port = std::stoi(port);
    url.path = part(u.get(), CURLUPART_PATH);
    url.query = part(u.get(), CURLUPART_QUERY);
    return url;
}

bool Url::isLoopback() const {
    std::string h = lower(host);
    if (h == "localhost" || h == "::1") return true;
    // 127.0.0.0/8 in dotted-quad form.
    if (h.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : h) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

int Url::effectivePort() const {
    if (port) return *port;
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    // No default port is known for other schemes.
    return -1;
}

bool Url::sameOrigin(const Url& other) const {
    return scheme == other.scheme && lower(host) == lower(other.host) && effectivePort() == other.effectivePort();
}

}  // namespace platform::http
