#include "platform/paths/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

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

// Creates a new hidden sibling "." + name + six random characters; the kernel applies the umask
// to `mode`, as for any file created.
int createSibling(const std::filesystem::path& path, mode_t mode, std::string& name) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".";
    const auto stem = (path.parent_path() / hidden).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes, NewFileAccess access) {
    // A replaced file keeps its permissions; a new one gets what the umask allows.
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = access == NewFileAccess::owner ? 0600 : 0666;

    // A hidden sibling in the same folder, so that the rename never crosses file systems and a
    // folder listing that skips hidden names never mistakes it for the real file.
    std::string name;
    int fd = createSibling(path, replacing ? 0600 : mode, name);
    if (fd < 0) return lastError();

    std::error_code error = writeAll(fd, bytes);
    if (!error && replacing && ::fchmod(fd, old.st_mode & 07777) != 0) error = lastError();
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(name.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(name.c_str());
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
