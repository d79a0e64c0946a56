#pragma once
// One hub address fetched into memory with the access token: checked and retried, or raw.

#include <stop_token>
#include <string>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "platform/http/HttpClient.h"

namespace vocalith::DownloadUtils {

// `maxBytes`: the listing's size where one is known (see CappedTransfer.h for the caps).
std::string fetchFile(const std::string& url, const std::string& description, int maxAttempts, double minBackoff,
                      std::stop_token stop = {}, const RetrySleep& sleep = sleepForRetry,
                      std::int64_t maxBytes = maxFetchedFileBytes, const StallCheck& stall = {});

// The body and response as they came: no status check, no retry; a body past `maxBytes` is refused.
platform::http::HttpClient::Result fetchWithAuth(const std::string& url, std::stop_token stop = {},
                                                 std::int64_t maxBytes = maxDocumentBytes,
                                                 const StallCheck& stall = {});

}  // namespace vocalith::DownloadUtils
