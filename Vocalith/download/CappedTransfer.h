#pragma once
// Every transfer of the hub helpers has a size cap, so that a server that never stops sending
// costs a bounded amount of memory or disk. Where a listing gives a file's size, that size is the
// cap; otherwise the cap of the file's kind, well above any real file of that kind:
//   documents read into memory (listing pages, manifests, lexicon caches):        256 MiB
//   other files fetched whole (vocabularies, dictionaries, tables, voice packs,
//   single assets):                                                                2 GiB
//   repository files streamed to disk without a listed size (model weights):     64 GiB
// A file is written to a temporary file in the destination's folder, named after the destination
// and the writing process; it is removed on every failure. One left by a process that was killed
// is removed by the next transfer to the same destination, and, once it is an hour old, by the
// first transfer of any later process, wherever it lies in the model cache.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/download/StreamingDownloadDelegate.h"
#include "platform/http/HttpClient.h"

namespace vocalith::DownloadUtils {

inline constexpr std::int64_t maxDocumentBytes = std::int64_t(256) << 20;
inline constexpr std::int64_t maxFetchedFileBytes = std::int64_t(2) << 30;
inline constexpr std::int64_t maxModelFileBytes = std::int64_t(64) << 30;

// Counts a body against its cap; throws DownloadError::invalidArtifact (description, "larger than
// N bytes") before a piece that would pass the cap is kept.
class BodyCap {
public:
    BodyCap(std::string description, std::int64_t maxBytes) : description_(std::move(description)), max_(maxBytes) {}
    // An answer that announces more than the cap (its length after `base` bytes) is refused at once.
    void checkAnnounced(const platform::http::Response& response, std::int64_t base = 0) const;
    void add(std::size_t size);
    std::int64_t taken() const noexcept { return taken_; }
    std::int64_t max() const noexcept { return max_; }
    [[noreturn]] void refuse() const;

private:
    std::string description_;
    std::int64_t max_;
    std::int64_t taken_ = 0;
};

// The response and its body in memory, the body never longer than `maxBytes`. Only a 2xx body is
// capped; another status keeps at most the first 64 KiB of its body (enough for an error page).
// A transfer that stalls (`stall`) throws DownloadError::stalled.
platform::http::HttpClient::Result fetchCapped(platform::http::HttpClient& session,
                                               const platform::http::Request& request, const std::string& description,
                                               std::int64_t maxBytes, std::stop_token stop = {},
                                               const StallCheck& stall = {});

// The body of a 2xx answer streamed into `file` (created or truncated), which never grows past
// `maxBytes`; other statuses write nothing. Throws what fetchCapped does (a stall included), and
// the file system's error; the file is left for the caller to remove.
platform::http::Response downloadCapped(platform::http::HttpClient& session, const platform::http::Request& request,
                                        const std::filesystem::path& file, const std::string& description,
                                        std::int64_t maxBytes,
                                        const std::function<void(std::int64_t, std::int64_t)>& onProgress = {},
                                        std::stop_token stop = {}, const StallCheck& stall = {});

// A temporary file beside `destination` (not yet created), removed when this goes unless
// released. Making one first removes what killed processes left for the same destination.
class TemporarySibling {
public:
    explicit TemporarySibling(const std::filesystem::path& destination);
    ~TemporarySibling();
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }
    // The file is the caller's now (renamed into place): it is not removed.
    void release() noexcept { path_.clear(); }

    // Removes the temporary files of `destination` whose process has ended.
    static void removeStale(const std::filesystem::path& destination);
    // Removes the temporary files below `folders` last written before `cutoff`. Links are not
    // followed.
    static void removeAbandoned(const std::vector<std::filesystem::path>& folders,
                                std::filesystem::file_time_type cutoff);
    // The first call of a process removes, below the model cache folders (the recognisers' and the
    // synthesis cache), the temporary files untouched for an hour: thirty stall windows, so no
    // live transfer owns one. Every transfer calls it before it starts.
    static void removeAbandonedOnce();

private:
    std::filesystem::path path_;
};

}  // namespace vocalith::DownloadUtils
