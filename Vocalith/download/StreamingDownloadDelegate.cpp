/*
 * Streams a response body into a file while a timer on a shared serial queue measures its
 * progress. The response callback opens and positions the file, the data callback writes each
 * piece and reports the running total to the watchdog, and the watchdog requests a stop on the
 * token the HTTP session was given when too little arrives. Transfer and timer share one State,
 * which records whether a stall or the caller ended the work. On failure that record decides which
 * error is thrown.
 */
#include "Vocalith/download/StreamingDownloadDelegate.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <system_error>

#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/foundation/AppLogger.h"
#include "platform/concurrency/SerialExecutor.h"
#include "platform/http/UrlError.h"

namespace vocalith {

namespace {

// One serial queue for every stall timer of the process.
platform::SerialExecutor& watchdogQueue() {
    // Never deleted, so the queue outlives static destruction at exit.
    static auto* queue = new platform::SerialExecutor("com.vocalith.download.stall-watchdog");
    return *queue;
}

// The whole text must be one number: empty text, trailing characters as in "12x" and values that
// overflow give none. The plus sign is removed first because from_chars does not accept it.
std::optional<std::int64_t> parseInt64(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// The total after the last "/" of Content-Range, when it is a number.
std::optional<std::int64_t> contentRangeTotal(const platform::http::Response& response) {
    auto value = response.header("Content-Range");
    if (!value) return std::nullopt;
    std::string_view v(*value);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    // "bytes 100-199/500" gives 500, while an unknown total written as "*" gives none.
    auto slash = v.rfind('/');
    return parseInt64(slash == std::string_view::npos ? v : v.substr(slash + 1));
}

// Reads errno, so call it directly after the failed system call.
[[noreturn]] void fileFailure(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

std::optional<std::int64_t> contentRangeStart(const platform::http::Response& response) {
    auto value = response.header("Content-Range");
    if (!value) return std::nullopt;
    std::string_view v(*value);
    if (v.rfind("bytes ", 0) != 0) return std::nullopt;
    v.remove_prefix(6);
    auto dash = v.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return parseInt64(v.substr(0, dash));
}

// The state one transfer shares with its stall timer.
struct StallWatchdog::State {
    std::mutex mutex;
    // Atomic so that the transfer can report progress without taking the mutex; the window start,
    // the two flags and the timer are guarded by it.
    std::atomic<std::int64_t> bytes{0};
    std::int64_t bytesAtWindowStart = 0;
    bool finished = false;
    bool stalled = false;
    std::shared_ptr<platform::SerialExecutor::Timer> timer;
    std::stop_source cancel;
};

namespace {

// Arms the next tick of the stall timer. The caller stores the returned timer under the lock.
std::shared_ptr<platform::SerialExecutor::Timer> scheduleTick(const std::shared_ptr<StallWatchdog::State>& watch,
                                                              double window, std::int64_t minStallBytes,
                                                              const std::string& path) {
    // Weak, so a pending tick does not keep the state of an ended transfer alive.
    std::weak_ptr<StallWatchdog::State> weak = watch;
    auto delay = std::chrono::duration_cast<platform::SerialExecutor::Clock::duration>(std::chrono::duration<double>(window));
    return watchdogQueue().postAfter(delay, [weak, window, minStallBytes, path] {
        auto w = weak.lock();  // a finished transfer may be gone already
        if (!w) return;
        {
            std::lock_guard lock(w->mutex);
            if (w->finished || w->stalled) return;
            const std::int64_t now = w->bytes.load();
            // With a minimum of 1000, going from 5000 to 5400 bytes within the window is a
            // progress of 400 and counts as a stall.
            const std::int64_t progress = now - w->bytesAtWindowStart;
            w->bytesAtWindowStart = now;
            if (progress >= minStallBytes) {
                // Armed again under the lock, so a concurrent finish() either comes first and
                // stops this tick at the flag, or finds the new timer to cancel.
                w->timer = scheduleTick(w, window, minStallBytes, path);
                return;
            }
            w->stalled = true;
        }
        DownloadUtils::downloadLogger().warning("Download of " + path + " stalled (<" + std::to_string(minStallBytes) + " bytes in " +
                                                std::to_string(static_cast<std::int64_t>(window)) + "s); cancelling for retry.");
        // Requested after the lock is released, because stop callbacks run on this thread and
        // could need the mutex. The stalled flag is already set, so whoever handles the
        // cancellation can see its cause.
        w->cancel.request_stop();
    });
}

}  // namespace

StallWatchdog::StallWatchdog(std::string path, const StallCheck& check, std::stop_token stop)
    : path_(std::move(path)), window_(check.window), stop_(stop), state_(std::make_shared<State>()) {
    // Passes the caller's stop on to the token of this watch. If that stop was requested earlier,
    // the callback runs right here and the check below arms no timer.
    forward_ = std::make_unique<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([state = state_] { state->cancel.request_stop(); }));
    if (check.minBytes < 1 || !(check.window > 0) || stop.stop_requested()) return;
    auto timer = scheduleTick(state_, check.window, check.minBytes, path_);
    std::lock_guard lock(state_->mutex);
    state_->timer = std::move(timer);
}

StallWatchdog::~StallWatchdog() { finish(); }

std::stop_token StallWatchdog::token() const { return state_->cancel.get_token(); }

// Takes the running total, not the size of the latest piece.
void StallWatchdog::progressed(std::int64_t total) { state_->bytes = total; }

// May be called repeatedly: later calls find no timer. Cancelling happens outside the lock, so a
// tick waiting for the mutex can proceed, see `finished` and return.
void StallWatchdog::finish() {
    std::shared_ptr<platform::SerialExecutor::Timer> timer;
    {
        std::lock_guard lock(state_->mutex);
        state_->finished = true;
        timer = std::move(state_->timer);
    }
    if (timer) timer->cancel();
}

void StallWatchdog::rethrowFailure() {
    // Ends the watch first, so the stalled flag can no longer change before it is read.
    finish();
    bool stalled;
    {
        std::lock_guard lock(state_->mutex);
        stalled = state_->stalled;
    }
    // The stall is the reason for the cancellation that ended the transfer.
    if (stalled && !stop_.stop_requested()) throw DownloadError::stalled(path_, window_);
    // A bare throw needs an exception being handled; outside a catch block it would terminate the
    // program. A stop by the caller also ends here, even if a stall was recorded.
    throw;
}

platform::http::Response StreamingDownloadDelegate::streamDownload(
    const platform::http::Request& request, const std::filesystem::path& to, std::int64_t resumeOffset,
    const std::string& path, const Limits& limits, platform::http::HttpClient& session,
    const ProgressHandler& onProgress, const ResponseHandler& onResponse, std::stop_token stop) {
    const std::int64_t maxBytes = limits.maxBytes;
    StallWatchdog watchdog(path, {limits.minStallBytes, limits.stallWindow}, stop);
    std::int64_t bytesWritten = 0;

    // Stays -1 until a body is accepted. Closer holds a reference to it and closes the file on
    // each path that leaves by an exception.
    int fd = -1;
    std::int64_t expectedTotal = -1;
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};

    platform::http::StreamCallbacks callbacks;
    callbacks.onResponse = [&](const platform::http::Response& response) {
        if (onResponse) onResponse(response);
        if (!response.isSuccess()) return true;  // the body is dropped; the caller judges the status
        std::int64_t base = 0;
        if (response.status == 206) {
            // Appending a range that starts elsewhere would splice two pieces of the resource.
            if (contentRangeStart(response) != resumeOffset) return false;
            base = resumeOffset;
        }
        // Opened without O_TRUNC because a 206 must keep the prefix already in the file; other
        // successful answers carry the whole body and empty it below.
        fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) fileFailure("open", to);
        if (response.status == 206) {
            if (::lseek(fd, 0, SEEK_END) < 0) fileFailure("seek", to);
        } else if (::ftruncate(fd, 0) != 0) {
            fileFailure("truncate", to);
        }
        if (auto total = contentRangeTotal(response)) expectedTotal = *total;
        else expectedTotal = response.expectedContentLength < 0 ? -1 : base + response.expectedContentLength;
        // Starts at the resumed prefix, so the cap and the progress reports refer to the whole
        // file.
        bytesWritten = base;
        watchdog.progressed(bytesWritten);
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        // No file was opened for an unsuccessful status, so its body is dropped.
        if (fd < 0) return;
        // Subtracting from the cap avoids the overflow an addition could cause. With a cap of 1000
        // and 900 written, a piece of 100 fits, while one of 101 is refused before any of it is
        // written.
        if (maxBytes >= 0 && std::int64_t(data.size()) > maxBytes - bytesWritten)
            throw DownloadError::overCap(path, maxBytes);
        // write() may take only part of the piece, so the loop continues with the rest, and a call
        // interrupted by a signal is repeated.
        while (!data.empty()) {
            ssize_t w = ::write(fd, data.data(), data.size());
            if (w < 0) {
                if (errno == EINTR) continue;
                fileFailure("write", to);
            }
            data.remove_prefix(static_cast<size_t>(w));
            bytesWritten += w;
            watchdog.progressed(bytesWritten);
        }
        if (onProgress) onProgress(bytesWritten, expectedTotal);
    };

    try {
        auto response = session.perform(request, callbacks, watchdog.token());
        watchdog.finish();
        // The exchange sets `fd` to -1 before the result is checked, so Closer cannot close it a
        // second time. The result matters because a write error may only surface at close.
        if (fd >= 0 && ::close(std::exchange(fd, -1)) != 0) fileFailure("close", to);
        return response;
    } catch (...) {
        watchdog.rethrowFailure();
    }
}

}  // namespace vocalith
