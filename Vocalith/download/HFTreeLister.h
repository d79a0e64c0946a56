#pragma once
// Lists the files of a hub repository at one revision, optionally below one folder, page by
// page, descending into the folders the caller's predicate selects.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/download/RemoteFile.h"
#include "Vocalith/download/CappedTransfer.h"
#include "platform/http/HttpClient.h"

namespace vocalith {

class HFTreeLister {
public:
    HFTreeLister() = delete;

    using Include = std::function<bool(const std::string& path, bool isDirectory)>;
    struct Page {
        std::string body;
        platform::http::Response response;
    };
    using Fetch = std::function<Page(const std::string& url)>;

    // Every failure is thrown; nothing partial is returned with one. A path that would leave the
    // repository folder, a listed size beyond any model file, folders nested deeper than 64, more
    // than 10,000 pages, or a next page on another origin than the hub's fail the listing with
    // DownloadError::invalidResponse. Entries outside the folder being listed are ignored, and each
    // folder is listed once.
    static std::vector<RemoteFile> listFiles(const std::string& repo, const std::string& revision,
                                             const std::string& path, const Include& include, const Fetch& fetch);

    // The standard page fetch, with the hub's authorisation.
    // A page past `maxBytes` is refused as it arrives; one that stalls fails DownloadError::stalled.
    static Page fetchPage(const std::string& url, platform::http::HttpClient& session, std::stop_token stop = {},
                          std::int64_t maxBytes = DownloadUtils::maxDocumentBytes, const StallCheck& stall = {});
};

}  // namespace vocalith
