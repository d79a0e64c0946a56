#pragma once
// Keeps one repository folder of the model cache to one writer at a time, across threads and
// processes: an in-process mutex per folder plus flock on a lock file beside the folder (not in
// it, since downloads and recoveries wipe the folder). A thread that already holds the folder
// may take it again, so a recovery can run the download it wraps.

#include <filesystem>
#include <string>
#include <string_view>

namespace vocalith::DownloadUtils {

// Lock files are ours, never cache content.
inline constexpr std::string_view lockFileSuffix = ".vocalith-lock";

class RepositoryLock {
public:
    explicit RepositoryLock(const std::filesystem::path& folder);
    ~RepositoryLock();
    RepositoryLock(const RepositoryLock&) = delete;
    RepositoryLock& operator=(const RepositoryLock&) = delete;

    // The lock file that stands for `folder`.
    static std::filesystem::path lockFile(const std::filesystem::path& folder);

private:
    std::string key_;
};

}  // namespace vocalith::DownloadUtils
