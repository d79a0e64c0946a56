#pragma once
// One HTTP transfer streamed straight into a file, from its start or appended after a resumed
// prefix, with progress reports and a stall watchdog that cancels a transfer that falls below a
// minimum number of bytes per window.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/http/HttpClient.h"

namespace vocalith {

class StreamingDownloadDelegate {
public:
    using ProgressHandler = std::function<void(std::int64_t bytesWritten, std::int64_t expectedTotal)>;
    using ResponseHandler = std::function<void(const platform::http::Response&)>;

    // How long a transfer may stall (fewer than `minStallBytes` in `stallWindow` seconds) and, with
    // `maxBytes` >= 0, how large the file may grow.
    struct Limits {
        std::int64_t minStallBytes = 0;
        double stallWindow = 0;
        std::int64_t maxBytes = -1;
    };

    // Returns the response whatever its status; only a 2xx body is written. A 206 whose range
    // does not start at `resumeOffset` writes nothing (the caller sees it in the response).
    // Throws DownloadError::stalled, the file system's error, UrlError, or CancellationError when
    // the stop came before the transfer started. With `maxBytes` >= 0 the file never grows beyond
    // it: a body that would is cut there and DownloadError::invalidArtifact is thrown.
    static platform::http::Response streamDownload(const platform::http::Request& request,
                                                   const std::filesystem::path& to, std::int64_t resumeOffset,
                                                   const std::string& path, const Limits& limits,
                                                   platform::http::HttpClient& session,
                                                   const ProgressHandler& onProgress = {},
                                                   const ResponseHandler& onResponse = {}, std::stop_token stop = {});
};

// The first byte of a "Content-Range: bytes A-B/T" answer.
std::optional<std::int64_t> contentRangeStart(const platform::http::Response& response);

}  // namespace vocalith
