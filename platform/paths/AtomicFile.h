#pragma once
// Writes that a reader never sees half done: the bytes go to a temporary sibling first, which
// then replaces the target. On failure the old file stays as it was.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::paths {

// Writes `bytes` to `path` atomically. The folder must exist. Returns the first error, or an
// empty error code on success.
std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform::paths
