#pragma once
// Which application a process belongs to, as one text: its flatpak id, else its snap name, else
// its desktop entry, else its binary. Read from the process's control group and environment
// under `procRoot` (the real /proc, or a folder laid out like it in tests). Each of those files
// is read up to 64 KiB without waiting: a longer one, or one that would block, counts as absent.
// Never throws.

#include <filesystem>
#include <string>

namespace platform::audio {

struct ProcessHints {
    std::string applicationId;   // what the client told the sound server, may be empty
    std::string processBinary;   // likewise
};

std::string applicationIdentity(int processId, const ProcessHints& hints,
                                const std::filesystem::path& procRoot = "/proc") noexcept;

}  // namespace platform::audio
