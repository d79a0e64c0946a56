#pragma once
// Reading a file's bytes in one go.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::paths {

// Every byte of `path`, unchanged; none when it cannot be opened or a read fails.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace platform::paths
