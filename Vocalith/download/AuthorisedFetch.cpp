/*
 * Fetches a hub address into memory through the shared hub session, with or without retries. Both
 * functions refuse in offline mode before a request is built, then hand the transfer on with the
 * caller's cap and stall check.
 */
#include "Vocalith/download/AuthorisedFetch.h"

#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/HubConnection.h"

namespace vocalith::DownloadUtils {

std::string fetchFile(const std::string& url, const std::string& description, int maxAttempts, double minBackoff,
                      std::stop_token stop, const RetrySleep& sleep, std::int64_t maxBytes,
                      const StallCheck& stall) {
    const std::string operation = "fetchFile(" + description + ")";
    // Checked outside the retry loop, so offline mode fails at once without using up attempts or
    // sleeping. A description of "vocab.json" gives "fetchFile(vocab.json) blocked" in the
    // message.
    if (HubConnection::offlineMode) throw DownloadError::networkDisabled(operation);
    // Built once; each attempt sends the same request.
    const auto request = makeHubRequest(url);
    return retryWithBackoff(
        description, maxAttempts, minBackoff, downloadLogger(),
        [&](int attempt) {
            return fetchFileAttempt(attempt, description, HubConnection::session(), request, stop, maxBytes, stall);
        }, stop,
        sleep);
}

platform::http::HttpClient::Result fetchWithAuth(const std::string& url, std::stop_token stop, std::int64_t maxBytes,
                                                 const StallCheck& stall) {
    if (HubConnection::offlineMode) throw DownloadError::networkDisabled("fetchWithAuth(" + url + ")");
    return fetchCapped(HubConnection::session(), makeHubRequest(url), url, maxBytes, std::move(stop), stall);
}

}  // namespace vocalith::DownloadUtils
