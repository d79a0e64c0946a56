/*
 * Filters log messages by a process-wide minimum level, passes the rest to the platform log, and
 * copies warnings and worse to standard error. Each logger holds just its subsystem and category;
 * the level and the mirroring switch live in one shared cell behind a mutex. A message goes
 * through the level check, then the platform log if that type is enabled, then the mirror, and the
 * last two steps do not depend on each other.
 */
#include "Vocalith/foundation/AppLogger.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/log/Log.h"

namespace vocalith {

namespace {

struct SharedConfiguration {
    std::mutex mutex;
    AppLogger::Configuration value;
};

SharedConfiguration& shared() {
    // Never deleted, so the mutex and settings stay usable by code that logs while static objects
    // are being destroyed.
    static auto* cell = new SharedConfiguration();  // lives for the process
    return *cell;
}

std::string& defaultSubsystemStorage() {
    // Created on first call, so a logger built during another file's static initialization still
    // finds a constructed string.
    static std::string subsystem = "com.quenmar";
    return subsystem;
}

// Warnings and errors share one platform type, so only the mirrored line's tag tells them apart.
// The final return covers a Level cast from a number outside the enumerators.
platform::log::Type logType(AppLogger::Level level) {
    switch (level) {
        case AppLogger::Level::debug: return platform::log::Type::debug;
        case AppLogger::Level::info: return platform::log::Type::info;
        case AppLogger::Level::notice: return platform::log::Type::defaultType;
        case AppLogger::Level::warning:
        case AppLogger::Level::error: return platform::log::Type::error;
        case AppLogger::Level::fault: return platform::log::Type::fault;
    }
    return platform::log::Type::defaultType;
}

// Local wall-clock time of day with milliseconds: "HH:mm:ss.SSS".
std::string timeOfDay() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm local{};
    ::localtime_r(&tv.tv_sec, &local);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

void mirror(AppLogger::Level level, const std::string& category, std::string_view message) {
    std::string line;
    // Apart from category and message, a line needs at most 37 bytes (12 for the time, 6 for the
    // longest tag, 19 for the fixed text), so 48 avoids regrowth.
    line.reserve(message.size() + category.size() + 48);
    line += '[';
    line += timeOfDay();
    line += "] [";
    line += AppLogger::tag(level);
    line += "] [Vocalith.";
    line += category;
    line += "] ";
    line += message;
    line += '\n';
    // The whole line goes out in one call, which bypasses stdio buffering.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        std::printf("Failed to write to stderr: %s\n", std::strerror(errno));
    }
}

}  // namespace

std::optional<AppLogger::Level> AppLogger::levelFromRawValue(int raw) {
    // The bounds repeat the enumerators' range: 3 gives warning, 6 gives nothing. A new Level
    // needs a new upper bound here.
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Level>(raw);
}

std::string_view AppLogger::tag(Level level) {
    switch (level) {
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::notice: return "NOTICE";
        case Level::warning: return "WARN";
        case Level::error: return "ERROR";
        case Level::fault: return "FAULT";
    }
    return "";
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string AppLogger::defaultSubsystem() { return defaultSubsystemStorage(); }
void AppLogger::setDefaultSubsystem(std::string subsystem) { defaultSubsystemStorage() = std::move(subsystem); }

AppLogger::Level AppLogger::minimumLevel() {
    std::lock_guard lock(shared().mutex);
    return shared().value.minimumLevel;
}

void AppLogger::setMinimumLevel(Level level) {
    std::lock_guard lock(shared().mutex);
    shared().value.minimumLevel = level;
}

bool AppLogger::mirrorsToConsole() {
    std::lock_guard lock(shared().mutex);
    return shared().value.mirrorsToConsole;
}

void AppLogger::setMirrorsToConsole(bool mirrors) {
    std::lock_guard lock(shared().mutex);
    shared().value.mirrorsToConsole = mirrors;
}

void AppLogger::log(Level level, std::string_view message) const {
    // Copies the settings so that the lock is released before any output; a slow write then does
    // not hold up other threads, and one message sees one consistent configuration.
    Configuration config;
    {
        std::lock_guard lock(shared().mutex);
        config = shared().value;
    }
    if (static_cast<int>(level) < static_cast<int>(config.minimumLevel)) return;
    auto type = logType(level);
    if (platform::log::isEnabled(type)) platform::log::write(subsystem_, category_, type, message);
    // With a minimum of notice (2), info (1) has already been dropped, notice reaches this line
    // but is not mirrored, and warning (3) is.
    if (config.mirrorsToConsole && level >= Level::warning) mirror(level, category_, message);
}

}  // namespace vocalith
