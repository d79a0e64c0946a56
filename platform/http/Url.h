#pragma once
// A parsed absolute URL. Parsing is strict: text that is not an absolute URL with a scheme and
// "//" authority (or a scheme-only form such as "mailto:") does not parse.

#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

struct Url {
    std::string scheme;  // lower case
    std::string user;
    std::string password;
    std::string host;    // empty when the URL has none; IPv6 without brackets
    std::optional<int> port;  // only when written in the URL
    std::string path;    // as written, "/" when the URL has an authority and no path
    std::string query;   // without "?"
    std::string text;    // the text that was parsed

    static std::optional<Url> parse(std::string_view text);

    // 127.0.0.0/8, ::1 or "localhost".
    bool isLoopback() const;
    // Scheme, host and port (the scheme's default when absent) are equal.
    bool sameOrigin(const Url& other) const;
    int effectivePort() const;
};

}  // namespace platform::http
