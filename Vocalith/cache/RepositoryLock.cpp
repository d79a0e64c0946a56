/*
 * Takes a folder in two steps, first a mutex shared by the threads of this process, then flock on
 * a sibling file. The registry gives threads that name the same folder the same entry, and a
 * per-thread depth map lets a holder pass without locking again. Because that map is thread-local,
 * a lock must be destroyed on the thread that made it.
 */
#include "Vocalith/cache/RepositoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace vocalith::DownloadUtils {

namespace {

// `users` is guarded by registryMutex; `fd` belongs to whoever holds `mutex`.
struct FolderLock {
    std::mutex mutex;
    int fd = -1;
    int users = 0;  // threads holding or waiting; the entry goes when it drops to 0
};

std::mutex registryMutex;
std::map<std::string, std::shared_ptr<FolderLock>> registry;

// Folders this thread holds, with their depth.
thread_local std::map<std::string, int> held;

std::string keyFor(const fs::path& folder) {
    std::error_code ec;
    // weakly_canonical accepts folders that do not exist yet and resolves links, so different
    // spellings share one key; "/m/repo/" and "/m/repo" both give "/m/repo".
    auto normal = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) normal = fs::absolute(folder).lexically_normal();
    auto text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// "/m/repo" gives "/m/.repo.vocalith-lock".
fs::path RepositoryLock::lockFile(const fs::path& folder) {
    const fs::path normal(keyFor(folder));
    std::string name = ".";
    name += normal.filename().string();
    name += lockFileSuffix;
    return normal.parent_path() / name;
}

RepositoryLock::RepositoryLock(const fs::path& folder) : key_(keyFor(folder)) {
    // Must precede the mutex, which would deadlock if its own holder locked it again.
    if (auto it = held.find(key_); it != held.end()) {
        ++it->second;
        return;
    }
    std::shared_ptr<FolderLock> entry;
    {
        std::lock_guard lock(registryMutex);
        auto& slot = registry[key_];
        if (!slot) slot = std::make_shared<FolderLock>();
        entry = slot;
        // Counted before waiting, so a thread that releases meanwhile does not drop the entry.
        ++entry->users;
    }
    // Locked outside registryMutex, so waiting for one folder does not hold up others.
    entry->mutex.lock();
    const fs::path file = lockFile(folder);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is saved first, as later calls may change it.
        const std::error_code err(errno, std::generic_category());
        entry->mutex.unlock();
        std::lock_guard lock(registryMutex);
        if (--entry->users == 0) registry.erase(key_);
        throw fs::filesystem_error("lock model folder", file, err);
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    entry->fd = fd;
    held[key_] = 1;
}

RepositoryLock::~RepositoryLock() {
    auto it = held.find(key_);
    // Only the outermost lock of this thread releases anything.
    if (--it->second > 0) return;
    held.erase(it);
    std::shared_ptr<FolderLock> entry;
    {
        std::lock_guard lock(registryMutex);
        entry = registry[key_];
    }
    ::flock(entry->fd, LOCK_UN);
    ::close(entry->fd);
    entry->fd = -1;
    entry->mutex.unlock();
    std::lock_guard lock(registryMutex);
    if (--entry->users == 0) registry.erase(key_);
}

}  // namespace vocalith::DownloadUtils
