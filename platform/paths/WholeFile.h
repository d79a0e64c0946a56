#pragma once
// Reading a file's bytes in one go.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::paths {

// Every byte of `path`, unchanged; none when it cannot be opened or a read fails.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Every byte of a file another program controls, read without waiting and no further than
// `limit`: none when it is not a plain file (a pipe, a device), cannot be opened, a read fails,
// or it holds more than `limit` bytes.
std::optional<std::string> readFileUpTo(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform::paths
