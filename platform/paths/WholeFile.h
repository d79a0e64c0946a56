#pragma once
// Reading a file's bytes in one go.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// The same read into storage nothing fills first: for a large file whose bytes are copied out
// again (tensors), where zeroing a string of its size would cost a pass of its own.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};
FileBytes readModelFolderBytes(const std::filesystem::path& path, std::string_view operation,
                               std::uintmax_t cap = kModelFolderFileCap);

}  // namespace platform::paths
