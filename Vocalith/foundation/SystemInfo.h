#pragma once
// The host report: one line describing the machine, written once per process by the first model
// loader, and the process's resident-memory readings for performance reports.

#include <cstdint>
#include <optional>
#include <string>

#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class SystemInfo {
public:
    SystemInfo() = delete;

    // Fixed by the build's architecture.
#if defined(__aarch64__)
    static constexpr bool isAppleSilicon = true;
    static constexpr bool isIntelMac = false;
#else
    static constexpr bool isAppleSilicon = false;
    static constexpr bool isIntelMac = true;
#endif

    // "Linux <kernel release>, arch=<build arch>, chip=<cpu>, cores=<online>/<configured>,
    //  mem=<physical memory>, rosetta=false".
    static std::string summary();

    // Logs "Host environment: " + summary() at info level through `logger`, the first time any
    // caller gets here in this process; every later call logs nothing.
    static void logOnce(const AppLogger& logger);

    static std::optional<std::uint64_t> currentResidentMemoryBytes();
    static std::optional<std::uint64_t> peakResidentMemoryBytes();
};

namespace detail {

// The CPU's marketing name from a cpuinfo file ("model name"); else the machine's product name
// from a DMI file; else "UnknownChip".
std::string chipName(const std::string& cpuinfoPath, const std::string& productNamePath);

// A memory size in multiples of 1024, the way memory sizes are usually shown ("16 GB", "1.5 MB").
std::string formatMemoryByteCount(std::uint64_t bytes);

// A "<key>: <n> kB" line of a /proc status file, in bytes.
std::optional<std::uint64_t> statusKilobytes(const std::string& statusPath, const std::string& key);

}  // namespace detail

}  // namespace vocalith
