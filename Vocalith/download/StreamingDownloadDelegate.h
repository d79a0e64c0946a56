#pragma once
// One HTTP transfer streamed straight into a file, from its start or appended after a resumed
// prefix, with progress reports and a stall watchdog that cancels a transfer that falls below a
// minimum number of bytes per window.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Vocalith/download/DownloadConfig.h"
#include "platform/http/HttpClient.h"

namespace vocalith {

// A transfer stalls when fewer than `minBytes` arrive in one window of `window` seconds (the
// headers' wait counts: a server that accepts and never answers stalls too). Either 0 turns the
// check off. The default is the download configuration's.
struct StallCheck {
    std::int64_t minBytes = DownloadConfig{}.minStallBytes;
    double window = DownloadConfig{}.stallWindow;
};

// Watches one transfer: `token()` is the caller's stop, also requested when the transfer
// stalls. `finish()` (or the destructor) ends the watch.
class StallWatchdog {
public:
    StallWatchdog(std::string path, const StallCheck& check, std::stop_token stop);
    ~StallWatchdog();
    StallWatchdog(const StallWatchdog&) = delete;
    StallWatchdog& operator=(const StallWatchdog&) = delete;

    std::stop_token token() const;
    // Bytes that have arrived so far.
    void progressed(std::int64_t total);
    void finish();
    // In a handler of the transfer's failure: throws DownloadError::stalled when the stall ended
    // it, else rethrows the failure.
    [[noreturn]] void rethrowFailure();

    struct State;

private:
    std::string path_;
    double window_;
    std::stop_token stop_;
    std::shared_ptr<State> state_;
    std::unique_ptr<std::stop_callback<std::function<void()>>> forward_;
};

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
