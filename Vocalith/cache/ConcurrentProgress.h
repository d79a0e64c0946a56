#pragma once
// One monotone progress value from the byte counts of several files downloading at once.

#include <cstdint>
#include <map>
#include <mutex>

#include "Vocalith/download/DownloadConfig.h"

namespace vocalith {

struct ProgressReporter {
    DownloadProgressHandler handler;  // empty: no reports
    double downloadPhaseWeight = 1.0;
};

class ConcurrentProgress final {
public:
    ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles);

    void updateInFlight(int fileIndex, std::int64_t bytes);
    // Returns the new count of finished files.
    int fileCompleted(int fileIndex, std::int64_t size);

private:
    struct Counters {
        std::map<int, std::int64_t> inFlightBytes;
        std::int64_t completedBytes = 0;
        int completedFiles = 0;
        double maxFraction = 0.0;
    };
    // The handler runs under the lock, so reports never overlap and never go backwards.
    void reportLocked(Counters& counters, int completedFiles);

    std::mutex mutex_;
    Counters state_;
    const ProgressReporter reporter_;
    const std::int64_t totalBytes_;
    const int totalFiles_;
};

}  // namespace vocalith
