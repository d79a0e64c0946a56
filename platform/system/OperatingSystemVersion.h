#pragma once
// The version of the operating system, as version checks written for the original platform read it.
// On Linux the answer is 27.0 whatever the kernel's release: every version requirement is met, so
// no feature is turned off on the strength of a number that means something else here. Tests set
// any version through the in-memory override.

#include <compare>
#include <optional>
#include <string>

namespace platform::system {

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;

    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;

    std::string description() const;  // "27.0"
};

// What Linux reports: 27.0.
inline constexpr OperatingSystemVersion linuxVersion{27, 0};

// The running system's version: the override when one is set, else linuxVersion. Safe from any
// thread.
OperatingSystemVersion operatingSystemVersion() noexcept;

// True when the running system is at least major.minor.
bool isOperatingSystemAtLeast(int majorVersion, int minorVersion = 0) noexcept;

// Sets the process-wide version for as long as it lives (tests only); the version in force before
// it comes back when it goes, so guards nest.
class ScopedOperatingSystemVersion {
public:
    explicit ScopedOperatingSystemVersion(OperatingSystemVersion version);
    ~ScopedOperatingSystemVersion();
    ScopedOperatingSystemVersion(const ScopedOperatingSystemVersion&) = delete;
    ScopedOperatingSystemVersion& operator=(const ScopedOperatingSystemVersion&) = delete;

private:
    std::optional<OperatingSystemVersion> previous_;
};

}  // namespace platform::system
