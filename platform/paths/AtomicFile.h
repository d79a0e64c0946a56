#pragma once
// Writes that a reader never sees half done: the bytes go to a temporary sibling first, which
// then replaces the target. On failure the old file stays as it was.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::paths {

// Who may read a file that is created. A file that is replaced keeps its permissions either way.
enum class NewFileAccess {
    // 0666 less the umask, as any program creates files.
    standard,
    // 0600: records that hold what was said in a meeting (the meeting records).
    owner,
};

// Writes `bytes` to `path` atomically. The folder must exist. Returns the first error, or an
// empty error code on success.
std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                                NewFileAccess access = NewFileAccess::standard);

}  // namespace platform::paths
