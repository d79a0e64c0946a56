/*
 * Builds the host description from uname, sysconf and files under /proc and /sys, and reads the
 * process's memory figures from /proc/self/status. The helpers take their file paths as arguments,
 * while the class methods supply the real ones. A source that can't be read turns into "unknown",
 * "UnknownChip", zero or an empty optional, so the summary line keeps its fields. The one piece of
 * state is the flag in logOnce, shared by all threads.
 */
#include "Vocalith/foundation/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

namespace {

#if defined(__aarch64__)
constexpr const char* buildArchitecture = "arm64";
#elif defined(__x86_64__)
constexpr const char* buildArchitecture = "x86_64";
#else
constexpr const char* buildArchitecture = "unknown";
#endif

// Text of nothing but blanks gives an empty string. Past that check a last non-blank character
// must exist too, so `last` needs no test of its own.
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\v\f";
    auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::string kernelRelease() {
    utsname name{};
    if (::uname(&name) != 0) return "unknown";
    return name.release;
}

// sysconf returns -1 when a value is unavailable. Without the clamp, summary() would cast that to
// an enormous unsigned page count.
long sysconfOrZero(int what) {
    long n = ::sysconf(what);
    return n < 0 ? 0 : n;
}

}  // namespace

namespace detail {

std::string chipName(const std::string& cpuinfoPath, const std::string& productNamePath) {
    std::ifstream cpuinfo(cpuinfoPath);
    for (std::string line; std::getline(cpuinfo, line);) {
        auto colon = line.find(':');
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "model name") continue;
        std::string value = trimmed(line.substr(colon + 1));
        // A "model name" line with a blank value doesn't end the search; a later processor entry
        // may still have one.
        if (!value.empty()) return value;
    }
    // A file that doesn't open makes getline fail at once, so a missing source falls through to
    // the next choice.
    std::ifstream product(productNamePath);
    std::string model;
    if (std::getline(product, model)) {
        model = trimmed(model);
        if (!model.empty()) return model;
    }
    return "UnknownChip";
}

std::string formatMemoryByteCount(std::uint64_t bytes) {
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stopping at index 5 keeps `unit` inside the table: the largest 64-bit count ends as 16 EB.
    // For 1572864 bytes, 1536 KB becomes 1.5 with unit 1, shown as "1.5 MB".
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    // Whole kilobytes, one decimal for megabytes, two above; trailing zeros dropped.
    int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    std::string number = fixedDecimalText(value, decimals);
    // Zeros are dropped only after a decimal point; a whole number such as "100" must keep its
    // own.
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + units[unit];
}

std::optional<std::uint64_t> statusKilobytes(const std::string& statusPath, const std::string& key) {
    std::ifstream status(statusPath);
    // The colon is part of the prefix, so a key can't match a longer key that starts the same way.
    const std::string prefix = key + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        unsigned long long kb = 0;
        // %llu skips the blanks before the number. The first line with the key decides, even when
        // its number can't be read.
        if (std::sscanf(line.c_str() + prefix.size(), "%llu", &kb) != 1) return std::nullopt;
        return static_cast<std::uint64_t>(kb) * 1024;
    }
    return std::nullopt;
}

}  // namespace detail

std::string SystemInfo::summary() {
    const auto memory = static_cast<std::uint64_t>(sysconfOrZero(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconfOrZero(_SC_PAGESIZE));
    std::string line = "Linux " + kernelRelease();
    line += ", arch=";
    line += buildArchitecture;
    line += ", chip=" + detail::chipName("/proc/cpuinfo", "/sys/devices/virtual/dmi/id/product_name");
    line += ", cores=" + std::to_string(sysconfOrZero(_SC_NPROCESSORS_ONLN)) + "/" +
            std::to_string(sysconfOrZero(_SC_NPROCESSORS_CONF));
    line += ", mem=" + detail::formatMemoryByteCount(memory);
    // There is no translation layer to detect here; the field keeps the line's shape.
    line += ", rosetta=false";
    return line;
}

void SystemInfo::logOnce(const AppLogger& logger) {
    // Set before the line is computed, so a caller arriving meanwhile does not log again.
    static std::atomic<bool> didLog{false};
    if (didLog.exchange(true)) return;
    logger.info("Host environment: " + summary());
}

std::optional<std::uint64_t> SystemInfo::currentResidentMemoryBytes() {
    return detail::statusKilobytes("/proc/self/status", "VmRSS");
}

std::optional<std::uint64_t> SystemInfo::peakResidentMemoryBytes() {
    return detail::statusKilobytes("/proc/self/status", "VmHWM");
}

}  // namespace vocalith
