#pragma once
// Tuning values of one download, and the progress reports that downloads and model loads send.

#include <cstdint>
#include <functional>
#include <string>

namespace vocalith {

struct DownloadConfig {
    double timeout = 1800.0;             // seconds, per file request
    std::int64_t minStallBytes = 1048576;  // fewer bytes in one window means a stall
    double stallWindow = 120.0;          // seconds; 0 (or minStallBytes 0) turns the stall check off
    std::int64_t maxConcurrentFiles = 4;   // only the subdirectory download transfers files at once

    static const DownloadConfig& defaultConfig();
    bool operator==(const DownloadConfig&) const = default;
};

struct DownloadPhase {
    enum class Kind { listing, downloading, compiling };

    Kind kind = Kind::listing;
    int completedFiles = 0;  // downloading
    int totalFiles = 0;      // downloading
    std::string modelName;   // compiling

    static DownloadPhase listing() { return {}; }
    static DownloadPhase downloading(int completedFiles, int totalFiles) {
        return {Kind::downloading, completedFiles, totalFiles, {}};
    }
    static DownloadPhase compiling(std::string modelName) { return {Kind::compiling, 0, 0, std::move(modelName)}; }
    bool operator==(const DownloadPhase&) const = default;
};

struct DownloadProgress {
    double fractionCompleted = 0.0;
    DownloadPhase phase;
    bool operator==(const DownloadProgress&) const = default;
};

// May be called from any thread.
using DownloadProgressHandler = std::function<void(const DownloadProgress&)>;

inline const DownloadConfig& DownloadConfig::defaultConfig() {
    static const DownloadConfig config{};
    return config;
}

}  // namespace vocalith
