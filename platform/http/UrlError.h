#pragma once
// Transport failures in the URL-loading domain, with the codes that retry classification reads.

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace platform::http {

enum class UrlErrorCode : std::int64_t {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    dnsLookupFailed = -1006,
    httpTooManyRedirects = -1007,
    resourceUnavailable = -1008,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    cannotDecodeContentData = -1016,
    dataLengthExceedsMaximum = -1103,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
};

class UrlError : public ErrorKind<UrlError> {
public:
    explicit UrlError(UrlErrorCode code, std::string detail = {});
    UrlErrorCode urlCode() const noexcept { return static_cast<UrlErrorCode>(code()); }
    // libcurl's own message, kept for logs; not part of the description.
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

}  // namespace platform::http
