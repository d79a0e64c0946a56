#include "app/core/detection/TabReader.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace ostrel {

struct TabReader::Pending {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<SessionTabs> result;
    // When the read began: its answer is as old as that, however late it is picked up.
    Clock::time_point began;
};

TabReader::TabReader(Read read, Options options) : read_(std::move(read)), options_(options) {}

SessionTabs TabReader::tabs(const BrowserRow& row) {
    Entry& entry = entries_[std::string(row.bundleID)];
    auto take = [&](Pending& p) {
        std::lock_guard guard(p.mutex);
        if (!p.result) return false;
        entry.last = std::move(p.result);
        entry.lastTime = p.began;
        return true;
    };
    if (entry.running && take(*entry.running)) entry.running.reset();
    if (!entry.running) {
        auto pending = std::make_shared<Pending>();
        entry.running = pending;
        worker_.post([pending, read = read_, row] {
            {
                std::lock_guard guard(pending->mutex);
                pending->began = Clock::now();
            }
            SessionTabs tabs = read(row);
            std::lock_guard guard(pending->mutex);
            pending->result = std::move(tabs);
            pending->finished.notify_all();
        });
        {
            std::unique_lock lock(pending->mutex);
            pending->finished.wait_for(lock, options_.timeout, [&] { return pending->result.has_value(); });
        }
        if (take(*pending)) {
            entry.running.reset();
            return *entry.last;
        }
    }
    if (entry.last && Clock::now() - entry.lastTime <= options_.keepAnswer) return *entry.last;
    SessionTabs late;
    late.error = "reading the session files took too long";
    late.late = true;
    return late;
}

std::vector<std::filesystem::path> browserFolders(const BrowserRow& row, const std::filesystem::path& configHome,
                                                  const std::filesystem::path& home) {
    std::vector<std::filesystem::path> folders;
    for (auto folder : row.profileFolders) folders.push_back(configHome / folder);
    if (!row.flatpakID.empty())
        for (auto folder : row.profileFolders)
            folders.push_back(home / ".var" / "app" / row.flatpakID / "config" / folder);
    return folders;
}

TabReader::Read TabReader::sessionFiles() {
    return [](const BrowserRow& row) {
        const char* home = std::getenv("HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::filesystem::path homePath = home ? home : "";
        std::filesystem::path configPath = config && *config ? std::filesystem::path(config) : homePath / ".config";
        return readSessionTabs(browserFolders(row, configPath, homePath));
    };
}

}  // namespace ostrel
