#pragma once
// One hub address fetched into memory with the access token: checked and retried, or raw.

#include <stop_token>
#include <string>

#include "Vocalith/download/RetryWithBackoff.h"
#include "platform/http/HttpClient.h"

namespace vocalith::DownloadUtils {

std::string fetchFile(const std::string& url, const std::string& description, int maxAttempts, double minBackoff,
                      std::stop_token stop = {}, const RetrySleep& sleep = sleepForRetry);

// The body and response as they came: no status check, no retry.
platform::http::HttpClient::Result fetchWithAuth(const std::string& url, std::stop_token stop = {});

}  // namespace vocalith::DownloadUtils
