#pragma once
// Reading a file's bytes in one go.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::paths {

// Every byte of `path`, unchanged; none when it cannot be opened or a read fails.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Every byte of a file another program controls, read without waiting and no further than
// `limit`: none when it is not a plain file (a pipe, a device), cannot be opened, a read fails,
// or it holds more than `limit` bytes.
std::optional<std::string> readFileUpTo(const std::filesystem::path& path, std::size_t limit);

// Far above any real vocabulary, tokenizer or metadata file of a model folder.
inline constexpr std::uintmax_t kModelFolderFileCap = 16 * 1024 * 1024;

// Every byte of a text file of a model folder (vocabulary, tokenizer, metadata), which a download
// or anyone with the folder may have replaced by anything: only a regular file (a link is followed
// to one), opened without waiting, its size known before any byte is read and at most `cap`.
// Throws std::filesystem::filesystem_error naming `operation` and the path, with the open's own
// error (such as no such file), errc::invalid_argument for a pipe, device or folder,
// errc::file_too_large for a file over the cap, or errc::io_error for a failed read.
std::string readModelFolderFile(const std::filesystem::path& path, std::string_view operation,
                                std::uintmax_t cap = kModelFolderFileCap);

// A large file of a model folder (weights, tables) mapped read-only instead of read: the pages a
// reader touches are loaded, a sparse file costs no memory for its holes. Move-only.
class MappedModelFile {
public:
    MappedModelFile() = default;
    MappedModelFile(MappedModelFile&& other) noexcept;
    MappedModelFile& operator=(MappedModelFile&& other) noexcept;
    MappedModelFile(const MappedModelFile&) = delete;
    MappedModelFile& operator=(const MappedModelFile&) = delete;
    ~MappedModelFile();

    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

private:
    friend MappedModelFile mapModelFolderFile(const std::filesystem::path&, std::string_view, std::uintmax_t);
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The checks of readModelFolderFile (a regular file, opened without waiting, its size at most
// `cap` before anything is mapped), with the same errors; an empty file maps to no bytes.
MappedModelFile mapModelFolderFile(const std::filesystem::path& path, std::string_view operation, std::uintmax_t cap);

}  // namespace platform::paths
