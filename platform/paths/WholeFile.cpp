#include "platform/paths/WholeFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace platform::paths {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

namespace {

// Non-blocking, so that opening a pipe with no writer does not wait for one.
int openWithoutWaiting(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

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

// Opens a model-folder file and returns its size once it is known to be a regular file within
// the cap; the errors of readModelFolderFile.
std::uintmax_t openModelFolderFile(const Descriptor& fd, const std::filesystem::path& path, const std::string& what,
                                   std::uintmax_t cap) {
    using std::filesystem::filesystem_error;
    if (fd.get() < 0) throw filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    if (!S_ISREG(info.st_mode))
        throw filesystem_error(what + ": not a regular file", path, std::make_error_code(std::errc::invalid_argument));
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > cap)
        throw filesystem_error(what + ": " + std::to_string(size) + " bytes, over the " + megabytes(cap) +
                                   " limit of a model-folder file",
                               path, std::make_error_code(std::errc::file_too_large));
    return size;
}

}  // namespace

std::string readModelFolderFile(const std::filesystem::path& path, std::string_view operation, std::uintmax_t cap) {
    using std::filesystem::filesystem_error;
    const std::string what(operation);
    const Descriptor fd(openWithoutWaiting(path));
    const std::uintmax_t size = openModelFolderFile(fd, path, what, cap);
    // The size read above bounds the bytes taken, even when the file grows meanwhile.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t length = 0;
    while (length < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + length, bytes.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw filesystem_error(what, path, std::make_error_code(std::errc::io_error));
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    bytes.resize(length);
    return bytes;
}

MappedModelFile::MappedModelFile(MappedModelFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedModelFile& MappedModelFile::operator=(MappedModelFile&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedModelFile::~MappedModelFile() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

MappedModelFile mapModelFolderFile(const std::filesystem::path& path, std::string_view operation, std::uintmax_t cap) {
    const std::string what(operation);
    const Descriptor fd(openWithoutWaiting(path));
    const std::uintmax_t size = openModelFolderFile(fd, path, what, cap);
    MappedModelFile file;
    if (size == 0) return file;
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED)
        throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    file.data_ = static_cast<const std::uint8_t*>(data);
    file.size_ = static_cast<std::size_t>(size);
    return file;
}

}  // namespace platform::paths
