#pragma once
// What every request to the model hub shares: the access token, the reading of "Retry-After"
// and "Link", the recognition of an HTML page, and one attempt of an in-memory fetch.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Vocalith/download/CappedTransfer.h"
#include "platform/http/HttpClient.h"

namespace vocalith {

// The first of "HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN" that is defined,
// even when empty.
std::optional<std::string> hubAccessToken();

// "Bearer " + the token for a request to `url`, or none. The token only travels encrypted, or
// in the clear to this machine itself (loopback addresses).
std::optional<std::string> hubAuthorization(const std::string& url);

// Seconds to wait, from a number or an HTTP date.
std::optional<double> parseRetryAfter(const platform::http::Response& response,
                                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The target of the rel="next" entry of the "Link" header.
std::optional<std::string> nextPageURL(const platform::http::Response& response);

bool looksLikeHTML(std::string_view bytes);
// Throws DownloadError::htmlErrorResponse when the body's text starts with markup.
void rejectHTMLBody(std::string_view bytes, const std::string& path);

// A GET of the hub with the time-out every hub request uses and the authorisation header.
platform::http::Request makeHubRequest(const std::string& url, double timeout = 1800.0);

namespace DownloadUtils {

// One attempt of an in-memory fetch of a hub file: status, emptiness and markup are checked, a
// body past `maxBytes` is refused as it arrives, and a stalled one fails.
std::string fetchFileAttempt(int attempt, const std::string& description, platform::http::HttpClient& session,
                             const platform::http::Request& request, std::stop_token stop = {},
                             std::int64_t maxBytes = maxFetchedFileBytes, const StallCheck& stall = {});

}  // namespace DownloadUtils

}  // namespace vocalith
