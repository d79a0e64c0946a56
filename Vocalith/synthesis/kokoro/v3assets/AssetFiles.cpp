/*
 * Maps files read-only, with each mapping owned by one movable object, and writes files atomically
 * after creating their parent folders.
 */
#include "Vocalith/synthesis/kokoro/v3assets/AssetFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/paths/AtomicFile.h"

namespace vocalith::KokoroAneV3Assets {

namespace fs = std::filesystem;

std::optional<MappedFile> MappedFile::open(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file check
    // then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file becomes a valid object without a mapping,
    // distinct from the failure result.
    if (size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    // The mapping outlives the descriptor, which can be closed at once.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return std::nullopt;
    ::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(static_cast<const std::byte*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test, self-assignment would unmap the object's own bytes.
    if (this != &other) {
        if (data_) ::munmap(const_cast<std::byte*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<std::byte*>(data_), size_);
}

void writeAssetFile(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    if (auto ec = platform::paths::writeAtomically(file, bytes))
        throw fs::filesystem_error("Kokoro ANE-v3 write", file, ec);
}

}  // namespace vocalith::KokoroAneV3Assets
