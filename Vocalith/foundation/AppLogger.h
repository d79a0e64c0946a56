#pragma once
// The speech package's logger. Entries go to the system log under a subsystem and category;
// warnings and worse are mirrored to standard error as one line each.

#include <optional>
#include <string>
#include <string_view>

namespace vocalith {

class AppLogger {
public:
    enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };

    struct Configuration {
        Level minimumLevel = Level::debug;
        bool mirrorsToConsole = true;
        bool operator==(const Configuration&) const = default;
    };

    static std::optional<Level> levelFromRawValue(int raw);
    static std::string_view tag(Level level);

    // The subsystem is `defaultSubsystem()` as it is now.
    explicit AppLogger(std::string category);
    AppLogger(std::string subsystem, std::string category);

    const std::string& subsystem() const noexcept { return subsystem_; }
    const std::string& category() const noexcept { return category_; }

    void debug(std::string_view message) const { log(Level::debug, message); }
    void info(std::string_view message) const { log(Level::info, message); }
    void notice(std::string_view message) const { log(Level::notice, message); }
    void warning(std::string_view message) const { log(Level::warning, message); }
    void error(std::string_view message) const { log(Level::error, message); }
    void fault(std::string_view message) const { log(Level::fault, message); }

    // Process-wide settings; the embedding program may change them. `defaultSubsystem` is not
    // locked: set it, if at all, before components are made.
    static std::string defaultSubsystem();
    static void setDefaultSubsystem(std::string subsystem);
    static Level minimumLevel();
    static void setMinimumLevel(Level level);
    static bool mirrorsToConsole();
    static void setMirrorsToConsole(bool mirrors);

    bool operator==(const AppLogger&) const = default;

private:
    void log(Level level, std::string_view message) const;

    std::string subsystem_;
    std::string category_;
};

}  // namespace vocalith
