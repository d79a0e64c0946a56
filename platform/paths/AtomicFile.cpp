#include "platform/paths/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform::paths {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // A hidden sibling in the same folder, so that the rename never crosses file systems and a
    // folder listing that skips hidden names never mistakes it for the real file.
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (path.parent_path() / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return lastError();

    std::error_code error = writeAll(fd, bytes);
    if (!error && ::fchmod(fd, 0644) != 0) error = lastError();
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(name.data(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(name.data());
        return error;
    }
    // The rename itself lives in the folder: until the folder is synced a power loss can bring
    // back the old file, or none.
    std::string folder = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return lastError();
    if (::fsync(dir) != 0) error = lastError();
    ::close(dir);
    return error;
}

}  // namespace platform::paths
