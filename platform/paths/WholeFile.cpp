#include "platform/paths/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform::paths {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

std::optional<std::string> readFileUpTo(const std::filesystem::path& path, std::size_t limit) {
    // Non-blocking, so that opening a pipe with no writer does not wait for one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte past the limit tells a file that is too long; /proc files report no size.
        std::string buffer(limit + 1, '\0');
        std::size_t length = 0;
        bool failed = false;
        while (length < buffer.size()) {
            ssize_t n = ::read(fd, buffer.data() + length, buffer.size() - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            length += static_cast<std::size_t>(n);
        }
        if (!failed && length <= limit) {
            buffer.resize(length);
            bytes = std::move(buffer);
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace platform::paths
