#include "platform/http/UrlError.h"

namespace platform::http {

namespace {

std::string describe(UrlErrorCode code) {
    switch (code) {
        case UrlErrorCode::cancelled: return "cancelled";
        case UrlErrorCode::badURL: return "bad URL";
        case UrlErrorCode::timedOut: return "The request timed out.";
        case UrlErrorCode::unsupportedURL: return "unsupported URL";
        case UrlErrorCode::cannotFindHost: return "A server with the specified hostname could not be found.";
        case UrlErrorCode::cannotConnectToHost: return "Could not connect to the server.";
        case UrlErrorCode::networkConnectionLost: return "The network connection was lost.";
        case UrlErrorCode::dnsLookupFailed: return "A server with the specified hostname could not be found.";
        case UrlErrorCode::httpTooManyRedirects: return "too many HTTP redirects";
        case UrlErrorCode::resourceUnavailable: return "The requested resource is unavailable.";
        case UrlErrorCode::notConnectedToInternet: return "The Internet connection appears to be offline.";
        case UrlErrorCode::badServerResponse: return "The server returned a bad response.";
        case UrlErrorCode::cannotDecodeContentData: return "cannot decode raw data";
        case UrlErrorCode::dataLengthExceedsMaximum: return "resource exceeds maximum size";
        case UrlErrorCode::secureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case UrlErrorCode::serverCertificateUntrusted: return "The certificate for this server is invalid.";
        case UrlErrorCode::unknown: break;
    }
    return "An unknown error occurred.";
}

}  // namespace

UrlError::UrlError(UrlErrorCode code, std::string detail)
    : ErrorKind(std::string(domains::urlLoading), static_cast<std::int64_t>(code), describe(code)),
      detail_(std::move(detail)) {}

}  // namespace platform::http
