#include "Vocalith/download/CappedTransfer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

#include "Vocalith/download/DownloadError.h"

namespace vocalith::DownloadUtils {

namespace fs = std::filesystem;

namespace {

// Enough of an error answer's body for a message or an HTML check.
constexpr std::size_t errorBodyBytes = 64 * 1024;

std::string temporaryPrefix(const fs::path& destination) { return "." + destination.filename().string() + ".part-"; }

[[noreturn]] void fileFailure(const char* what, const fs::path& file) {
    throw fs::filesystem_error(what, file, std::error_code(errno, std::generic_category()));
}

}  // namespace

void BodyCap::refuse() const {
    throw DownloadError::invalidArtifact(description_, "larger than " + std::to_string(max_) + " bytes");
}

void BodyCap::checkAnnounced(const platform::http::Response& response, std::int64_t base) const {
    const std::int64_t length = response.expectedContentLength;
    if (length >= 0 && (base < 0 || length > max_ || base > max_ - length)) refuse();
}

void BodyCap::add(std::size_t size) {
    if (max_ < 0 || size > static_cast<std::uint64_t>(max_) || std::int64_t(size) > max_ - taken_) refuse();
    taken_ += std::int64_t(size);
}

platform::http::HttpClient::Result fetchCapped(platform::http::HttpClient& session,
                                               const platform::http::Request& request, const std::string& description,
                                               std::int64_t maxBytes, std::stop_token stop) {
    platform::http::HttpClient::Result result;
    BodyCap cap(description, maxBytes);
    bool success = false;
    platform::http::StreamCallbacks callbacks;
    callbacks.onResponse = [&](const platform::http::Response& response) {
        success = response.isSuccess();
        if (success) cap.checkAnnounced(response);
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        if (!success) {
            result.body.append(data.substr(0, errorBodyBytes - std::min(errorBodyBytes, result.body.size())));
            return;
        }
        cap.add(data.size());
        result.body.append(data);
    };
    result.response = session.perform(request, callbacks, std::move(stop));
    return result;
}

platform::http::Response downloadCapped(platform::http::HttpClient& session, const platform::http::Request& request,
                                        const fs::path& file, const std::string& description, std::int64_t maxBytes,
                                        const std::function<void(std::int64_t, std::int64_t)>& onProgress,
                                        std::stop_token stop) {
    BodyCap cap(description, maxBytes);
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
        cap.checkAnnounced(response);
        expected = response.expectedContentLength;
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) fileFailure("open", file);
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        if (fd < 0) return;
        cap.add(data.size());  // before a byte of it reaches the disk
        while (!data.empty()) {
            const ssize_t w = ::write(fd, data.data(), data.size());
            if (w < 0) {
                if (errno == EINTR) continue;
                fileFailure("write", file);
            }
            data.remove_prefix(static_cast<std::size_t>(w));
        }
        if (onProgress) onProgress(cap.taken(), expected);
    };
    auto response = session.perform(request, callbacks, std::move(stop));
    if (fd >= 0 && ::close(std::exchange(fd, -1)) != 0) fileFailure("close", file);
    return response;
}

TemporarySibling::TemporarySibling(const fs::path& destination) {
    removeStale(destination);
    std::random_device random;
    char tag[17];
    std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
    path_ = destination.parent_path() / (temporaryPrefix(destination) + std::to_string(::getpid()) + "-" + tag);
}

TemporarySibling::~TemporarySibling() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove(path_, ignored);
}

void TemporarySibling::removeStale(const fs::path& destination) {
    const std::string prefix = temporaryPrefix(destination);
    std::error_code ec;
    fs::directory_iterator it(destination.parent_path().empty() ? fs::path(".") : destination.parent_path(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        long pid = 0;
        const auto [after, error] = std::from_chars(first, last, pid);
        if (error != std::errc() || after == first || after == last || *after != '-' || pid <= 0) continue;
        // A live writer, this process included, keeps its file.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

}  // namespace vocalith::DownloadUtils
