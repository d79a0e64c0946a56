/*
 * Adds finished and in-flight bytes of parallel downloads into one fraction that never falls.
 * Downloads call in from their own threads, and one mutex covers both the counters and the report.
 */
#include "Vocalith/cache/ConcurrentProgress.h"

#include <algorithm>

namespace vocalith {

ConcurrentProgress::ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles)
    : reporter_(std::move(reporter)), totalBytes_(totalBytes), totalFiles_(totalFiles) {}

// `bytes` is the file's total so far, not an increment, as it overwrites the entry. Without a
// known total size, progress moves by finished files alone.
void ConcurrentProgress::updateInFlight(int fileIndex, std::int64_t bytes) {
    if (totalBytes_ < 1) return;
    std::lock_guard lock(mutex_);
    state_.inFlightBytes[fileIndex] = bytes;
    reportLocked(state_, state_.completedFiles);
}

int ConcurrentProgress::fileCompleted(int fileIndex, std::int64_t size) {
    std::lock_guard lock(mutex_);
    // The in-flight entry goes before the size is added, or the file would count twice.
    state_.inFlightBytes.erase(fileIndex);
    state_.completedBytes += std::max<std::int64_t>(size, 0);
    state_.completedFiles += 1;
    reportLocked(state_, state_.completedFiles);
    return state_.completedFiles;
}

void ConcurrentProgress::reportLocked(Counters& counters, int completedFiles) {
    std::int64_t inFlight = 0;
    for (const auto& [index, bytes] : counters.inFlightBytes) inFlight += bytes;
    const double done = static_cast<double>(counters.completedBytes + inFlight);
    double raw;
    if (totalFiles_ < 1) raw = 1.0;
    else if (totalBytes_ < 1) raw = static_cast<double>(completedFiles) / totalFiles_;
    else raw = done / static_cast<double>(totalBytes_);
    // With 40 bytes finished, 30 in flight, a total of 100 and a weight of 0.5, this gives 0.35.
    const double fraction = reporter_.downloadPhaseWeight * std::min(raw, 1.0);
    counters.maxFraction = std::max(counters.maxFraction, fraction);
    if (reporter_.handler)
        reporter_.handler({counters.maxFraction, DownloadPhase::downloading(completedFiles, totalFiles_)});
}

}  // namespace vocalith
