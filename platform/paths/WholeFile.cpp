/*
 * Reads whole files into memory with differing degrees of caution. readWholeFile takes what a
 * stream gives, without a limit. The other readers open without blocking and check the open
 * descriptor instead of the path, so the file they judge is the very file they read. readFileUpTo
 * answers trouble with none, while the model-folder readers throw; those share one read loop and
 * differ in the storage their callback supplies.
 */
#include "platform/paths/WholeFile.h"

#include "platform/core/HugePages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::paths {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    // An empty file sets failbit on `bytes`, not on `in`, so it comes back as an empty string and
    // not as none.
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

namespace {

// Non-blocking, so that opening a pipe with no writer does not wait for one.
int openWithoutWaiting(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Owns an open descriptor and closes it on every way out of a scope, throws included. A copy would
// close the same number twice, by then perhaps another file's. A negative number, from a failed
// open, is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// For the error text: 16777216 gives "16 MB", while 64 is no whole number of megabytes and gives
// "64 bytes".
std::string megabytes(std::uintmax_t bytes) {
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MB" : std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::string> readFileUpTo(const std::filesystem::path& path, std::size_t limit) {
    int fd = openWithoutWaiting(path);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte past the limit tells a file that is too long; /proc files report no size.
        std::string buffer(limit + 1, '\0');
        std::size_t length = 0;
        bool failed = false;
        // Stops at a full buffer, the end of the file or an error. With a limit of 10 the buffer
        // holds 11 bytes: a file of 10 ends at length 10 and is kept, a longer one reaches 11 and
        // gives none.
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

namespace {

// Reads a model-folder file into storage `allocate(size)` returns; the bytes read.
template <class Allocate>
std::size_t readModelFolderInto(const std::filesystem::path& path, std::string_view operation, std::uintmax_t cap,
                                Allocate&& allocate) {
    using std::filesystem::filesystem_error;
    const std::string what(operation);
    const Descriptor fd(openWithoutWaiting(path));
    if (fd.get() < 0) throw filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    if (!S_ISREG(info.st_mode))
        throw filesystem_error(what + ": not a regular file", path, std::make_error_code(std::errc::invalid_argument));
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    // Must come before `allocate`, so that an oversized file costs no memory.
    if (size > cap)
        throw filesystem_error(what + ": " + std::to_string(size) + " bytes, over the " + megabytes(cap) +
                                   " limit of a model-folder file",
                               path, std::make_error_code(std::errc::file_too_large));
    // The size read above bounds the bytes taken, even when the file grows meanwhile.
    char* const buffer = allocate(static_cast<std::size_t>(size));
    std::size_t length = 0;
    while (length < size) {
        const ssize_t n = ::read(fd.get(), buffer + length, static_cast<std::size_t>(size) - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw filesystem_error(what, path, std::make_error_code(std::errc::io_error));
        // The file shrank after its size was taken. The short count is no error; the callers cut
        // their result to it.
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    return length;
}

}  // namespace

std::string readModelFolderFile(const std::filesystem::path& path, std::string_view operation, std::uintmax_t cap) {
    std::string bytes;
    // Two resizes, the inner one first: the callback makes room for the reported size, then the
    // outer one trims to the bytes read. With 100 reported and 60 read, the string ends at 60.
    bytes.resize(readModelFolderInto(path, operation, cap, [&](std::size_t size) {
        bytes.resize(size);
        return bytes.data();
    }));
    return bytes;
}

FileBytes readModelFolderBytes(const std::filesystem::path& path, std::string_view operation, std::uintmax_t cap) {
    FileBytes bytes;
    // Holds the bytes read, which can be fewer than were allocated, so view() never shows the
    // unfilled tail.
    bytes.size = readModelFolderInto(path, operation, cap, [&](std::size_t size) {
        bytes.data = std::make_unique_for_overwrite<char[]>(size);
        // Mapped now, in 2 MB pages where they fit: the read fills every byte.
        platform::adviseHugePages(bytes.data.get(), size, true);
        return bytes.data.get();
    });
    return bytes;
}

}  // namespace platform::paths
