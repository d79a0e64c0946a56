/*
 * Answers version queries from one process-wide optional override, falling back to linuxVersion
 * when it is empty. Guards swap the override in and out, and the mutex covers each swap and read.
 */
#include "platform/system/OperatingSystemVersion.h"

#include <mutex>

namespace platform::system {

namespace {

std::mutex overrideMutex;
std::optional<OperatingSystemVersion> versionOverride;

// Swaps and returns the old value under one lock. An empty result means no override was set, so
// restoring it brings linuxVersion back.
std::optional<OperatingSystemVersion> exchangeOverride(std::optional<OperatingSystemVersion> next) {
    std::lock_guard lock(overrideMutex);
    auto previous = versionOverride;
    versionOverride = next;
    return previous;
}

}  // namespace

std::string OperatingSystemVersion::description() const {
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion);
}

OperatingSystemVersion operatingSystemVersion() noexcept {
    std::lock_guard lock(overrideMutex);
    return versionOverride.value_or(linuxVersion);
}

bool isOperatingSystemAtLeast(int majorVersion, int minorVersion) noexcept {
    return operatingSystemVersion() >= OperatingSystemVersion{majorVersion, minorVersion};
}

ScopedOperatingSystemVersion::ScopedOperatingSystemVersion(OperatingSystemVersion version)
    : previous_(exchangeOverride(version)) {}

ScopedOperatingSystemVersion::~ScopedOperatingSystemVersion() { exchangeOverride(previous_); }

}  // namespace platform::system
