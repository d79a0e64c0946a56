#pragma once
// How the v3 asset code reads and writes the files of a language folder: read memory-mapped, so
// that a folder of model weights is hashed in one pass without copies; written atomically, so a
// file is whole or not there.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace vocalith::KokoroAneV3Assets {

class MappedFile {
public:
    // The regular file's bytes; none when it is missing, not a regular file or cannot be read.
    static std::optional<MappedFile> open(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::byte> bytes() const { return {data_, size_}; }

private:
    MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// Creates the parent folders, then replaces the file atomically; the file system's error is
// thrown as std::filesystem::filesystem_error.
void writeAssetFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace vocalith::KokoroAneV3Assets
