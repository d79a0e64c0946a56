#pragma once
// Reads browsers' tabs off the detector's thread. The tick asks for a browser's tabs and waits at
// most the time-out for a read it starts; a read that takes longer goes on in the background and
// serves a later tick, while this tick gets the previous answer (or a time-out). A browser whose
// read is still running is not read a second time, and the tick does not wait for it again.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/core/detection/BrowserSession.h"
#include "app/core/detection/CallTables.h"
#include "platform/concurrency/SerialExecutor.h"

namespace ostrel {

class TabReader {
public:
    using Read = std::function<SessionTabs(const BrowserRow&)>;
    using Clock = std::chrono::steady_clock;

    struct Options {
        std::chrono::milliseconds timeout{250};
        // How long the answer of an earlier read stands in for one that is late, counted from
        // when that read began (not from when a tick picked it up).
        std::chrono::milliseconds keepAnswer{5000};
    };

    explicit TabReader(Read read, Options options);
    // The browser's own session files, from the user's configuration folder and its flatpak's.
    static Read sessionFiles();

    // Called on the detector's thread only.
    SessionTabs tabs(const BrowserRow& row);

private:
    struct Pending;
    struct Entry {
        std::shared_ptr<Pending> running;
        std::optional<SessionTabs> last;
        Clock::time_point lastTime;
    };

    Read read_;
    Options options_;
    std::map<std::string, Entry, std::less<>> entries_;
    // Declared last: destroyed first, so reads still queued finish before the rest goes.
    platform::SerialExecutor worker_{"tab reader"};
};

// The folders where a browser row keeps its profiles for the user whose configuration folder is
// `configHome` and whose home is `home`.
std::vector<std::filesystem::path> browserFolders(const BrowserRow& row, const std::filesystem::path& configHome,
                                                  const std::filesystem::path& home);

}  // namespace ostrel
