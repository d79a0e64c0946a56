/*
 * Moves response bodies into memory or a file while counting them against a cap, and manages the
 * temporary files that such transfers use. In both transfers the response callback decides whether
 * the body is wanted, and the data callback counts each piece before keeping it, then reports
 * progress to the stall watchdog. Temporary names carry the writer's process id, which lets a
 * later transfer tell a leftover from a file still being written. The sweep over the cache folders
 * goes by age instead.
 */
#include "Vocalith/download/CappedTransfer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "Vocalith/download/DownloadError.h"
#include "platform/paths/Paths.h"

namespace vocalith::DownloadUtils {

namespace fs = std::filesystem;

namespace {

// Enough of an error answer's body for a message or an HTML check.
constexpr std::size_t errorBodyBytes = 64 * 1024;

constexpr std::string_view temporaryMark = ".part-";

std::string temporaryPrefix(const fs::path& destination) {
    // For "model.bin" this gives ".model.bin.part-".
    return "." + destination.filename().string() + std::string(temporaryMark);
}

// The writer's process id in a temporary file's name ("PID-TAG" after the prefix), or 0.
long writerOf(std::string_view rest) {
    long pid = 0;
    const auto [after, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // "4312-9f" gives 4312; "4312", "x-9f" and a number too large for long give 0. Zero and
    // negative ids must not get through, because kill treats them as process groups.
    if (error != std::errc() || after == rest.data() || after == rest.data() + rest.size() || *after != '-' || pid <= 0)
        return 0;
    return pid;
}

// A name as TemporarySibling makes them: "." NAME ".part-" PID "-" TAG.
bool isTemporaryName(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return false;
    // The last mark counts, since the destination's own name may contain ".part-". A mark at index
    // 1 would mean an empty name: ".a.part-77-0f" passes, "..part-77-0f" does not.
    const auto mark = name.rfind(temporaryMark);
    return mark != std::string_view::npos && mark > 1 && writerOf(name.substr(mark + temporaryMark.size())) > 0;
}

// Where downloads write: the recognisers' model folders (Application Support's) and the
// synthesis cache.
std::vector<fs::path> modelCacheFolders() {
    return {platform::paths::dataHome() / "Vocalith" / "Models", platform::paths::cacheHome() / "vocalith"};
}

// Reads errno, so it must be called straight after the failing system call.
[[noreturn]] void fileFailure(const char* what, const fs::path& file) {
    throw fs::filesystem_error(what, file, std::error_code(errno, std::generic_category()));
}

}  // namespace

void BodyCap::refuse() const {
    throw DownloadError::overCap(description_, max_);
}

void BodyCap::checkAnnounced(const platform::http::Response& response, std::int64_t base) const {
    const std::int64_t length = response.expectedContentLength;
    // A negative length means the size was not announced, and add does the limiting alone. The
    // subtraction avoids overflowing base + length: with a cap of 100, a base of 30 and a length
    // of 80, 30 > 20 refuses.
    if (length >= 0 && (base < 0 || length > max_ || base > max_ - length)) refuse();
}

void BodyCap::add(std::size_t size) {
    // The first two tests make the cast of size to a signed value fit. Since taken_ never exceeds
    // max_, the subtraction can't overflow. With a cap of 10 and 8 taken, 2 more bytes are
    // accepted and the next one is refused.
    if (max_ < 0 || size > static_cast<std::uint64_t>(max_) || std::int64_t(size) > max_ - taken_) refuse();
    taken_ += std::int64_t(size);
}

platform::http::HttpClient::Result fetchCapped(platform::http::HttpClient& session,
                                               const platform::http::Request& request, const std::string& description,
                                               std::int64_t maxBytes, std::stop_token stop, const StallCheck& stall) {
    TemporarySibling::removeAbandonedOnce();
    platform::http::HttpClient::Result result;
    StallWatchdog watchdog(description, stall, stop);
    BodyCap cap(description, maxBytes);
    bool success = false;
    std::int64_t received = 0;  // of an error answer
    platform::http::StreamCallbacks callbacks;
    callbacks.onResponse = [&](const platform::http::Response& response) {
        success = response.isSuccess();
        if (success) cap.checkAnnounced(response);
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        if (!success) {
            // The min keeps the unsigned subtraction from wrapping. With 65000 bytes held, at most
            // 536 more are kept, and after that nothing.
            result.body.append(data.substr(0, errorBodyBytes - std::min(errorBodyBytes, result.body.size())));
            // Counts discarded bytes too, so a long error answer still shows as progress after the
            // kept part is full.
            received += std::int64_t(data.size());
            watchdog.progressed(received);
            return;
        }
        cap.add(data.size());
        result.body.append(data);
        watchdog.progressed(cap.taken());
    };
    try {
        // The session gets the watchdog's token, not the caller's; the caller's was handed to the
        // watchdog above.
        result.response = session.perform(request, callbacks, watchdog.token());
    } catch (...) {
        watchdog.rethrowFailure();
    }
    return result;
}

platform::http::Response downloadCapped(platform::http::HttpClient& session, const platform::http::Request& request,
                                        const fs::path& file, const std::string& description, std::int64_t maxBytes,
                                        const std::function<void(std::int64_t, std::int64_t)>& onProgress,
                                        std::stop_token stop, const StallCheck& stall) {
    TemporarySibling::removeAbandonedOnce();
    StallWatchdog watchdog(description, stall, stop);
    BodyCap cap(description, maxBytes);
    // Stays -1 unless a success response opens the file, and the data callback uses that to drop
    // the body of any other answer. Closer holds a reference, so it sees the descriptor opened
    // later.
    int fd = -1;
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    std::int64_t expected = -1;
    platform::http::StreamCallbacks callbacks;
    callbacks.onResponse = [&](const platform::http::Response& response) {
        if (!response.isSuccess()) return true;
        // Comes before the open, so an answer announced as too large neither creates nor truncates
        // the file.
        cap.checkAnnounced(response);
        expected = response.expectedContentLength;
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) fileFailure("open", file);
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        if (fd < 0) return;
        cap.add(data.size());  // before a byte of it reaches the disk
        // One write may take only part of the data, and a signal may interrupt it before any is
        // taken; the loop carries on with the rest.
        while (!data.empty()) {
            const ssize_t w = ::write(fd, data.data(), data.size());
            if (w < 0) {
                if (errno == EINTR) continue;
                fileFailure("write", file);
            }
            data.remove_prefix(static_cast<std::size_t>(w));
        }
        watchdog.progressed(cap.taken());
        if (onProgress) onProgress(cap.taken(), expected);
    };
    platform::http::Response response;
    try {
        response = session.perform(request, callbacks, watchdog.token());
    } catch (...) {
        watchdog.rethrowFailure();
    }
    // The exchange clears fd first, so Closer can't close the same descriptor twice. The result is
    // checked because some write errors only show up at close.
    if (fd >= 0 && ::close(std::exchange(fd, -1)) != 0) fileFailure("close", file);
    return response;
}

TemporarySibling::TemporarySibling(const fs::path& destination) {
    removeAbandonedOnce();
    removeStale(destination);
    std::random_device random;
    char tag[17];
    // Sixteen hex digits and the terminator fill the 17 bytes. The tag keeps apart two transfers
    // of one process to the same destination, which share the rest of the name.
    std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
    path_ = destination.parent_path() / (temporaryPrefix(destination) + std::to_string(::getpid()) + "-" + tag);
}

TemporarySibling::~TemporarySibling() {
    std::error_code ignored;
    // An empty path means released. The error_code overload keeps the destructor from throwing,
    // and a file that was never created is no error.
    if (!path_.empty()) fs::remove(path_, ignored);
}

// Signal 0 only asks whether a process exists. Just ESRCH counts as ended; a refusal for lack of
// permission means the process is there, so its file stays.
void TemporarySibling::removeStale(const fs::path& destination) {
    const std::string prefix = temporaryPrefix(destination);
    std::error_code ec;
    // A bare file name has no parent path, so the current folder is searched. A folder that can't
    // be opened sets ec and the loop doesn't run.
    fs::directory_iterator it(destination.parent_path().empty() ? fs::path(".") : destination.parent_path(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const long pid = writerOf(std::string_view(name).substr(prefix.size()));
        if (pid == 0) continue;
        // A live writer, this process included, keeps its file.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

void TemporarySibling::removeAbandoned(const std::vector<fs::path>& folders, fs::file_time_type cutoff) {
    for (const auto& folder : folders) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code gone;
            if (!it->is_regular_file(gone) || it->is_symlink(gone)) continue;
            if (!isTemporaryName(it->path().filename().string())) continue;
            const auto written = it->last_write_time(gone);
            // The file may be renamed or removed by its owner during the walk; then its time can't
            // be read and it is skipped.
            if (gone || written >= cutoff) continue;
            fs::remove(it->path(), gone);
        }
    }
}

void TemporarySibling::removeAbandonedOnce() {
    static std::once_flag once;
    std::call_once(once, [] { removeAbandoned(modelCacheFolders(), fs::file_time_type::clock::now() - std::chrono::hours(1)); });
}

}  // namespace vocalith::DownloadUtils
