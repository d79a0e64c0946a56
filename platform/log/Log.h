#pragma once
// The system log: entries carry a subsystem, a category and a type, and go to syslog (the
// journal). Tests install a capturing sink to read
// the exact entries.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

// The unified log's entry types.
enum class Type { debug, info, defaultType, error, fault };

struct Entry {
    std::string subsystem;
    std::string category;
    Type type = Type::defaultType;
    std::string message;
    bool operator==(const Entry&) const = default;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool isEnabled(Type type) const { return true; }
    virtual void write(const Entry& entry) = 0;
};

// Keeps every entry in memory; for tests.
class CapturingSink : public Sink {
public:
    void write(const Entry& entry) override;
    std::vector<Entry> entries() const;
    // Entries whose message contains `text`.
    std::vector<Entry> matching(std::string_view text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Replaces the process-wide sink; nullptr restores syslog. Returns the previous sink.
std::shared_ptr<Sink> setSink(std::shared_ptr<Sink> sink);
// Installs a capturing sink for the life of the guard.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    CapturingSink& sink() { return *sink_; }
    std::vector<Entry> entries() const { return sink_->entries(); }
    // The captured messages in order; only those of `category` when one is given.
    std::vector<std::string> messages(std::optional<std::string_view> category = std::nullopt) const;

private:
    std::shared_ptr<CapturingSink> sink_;
    std::shared_ptr<Sink> previous_;
};

bool isEnabled(Type type);
void write(std::string_view subsystem, std::string_view category, Type type, std::string_view message);

// The application's logger: its bundle identifier as subsystem, one category per component.
class Logger {
public:
    static constexpr std::string_view appSubsystem = "com.trelisk.Ostrel";
    explicit Logger(std::string category, std::string subsystem = std::string(appSubsystem))
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}
    void debug(std::string_view m) const { write(subsystem_, category_, Type::debug, m); }
    void info(std::string_view m) const { write(subsystem_, category_, Type::info, m); }
    void notice(std::string_view m) const { write(subsystem_, category_, Type::defaultType, m); }
    void error(std::string_view m) const { write(subsystem_, category_, Type::error, m); }
    void fault(std::string_view m) const { write(subsystem_, category_, Type::fault, m); }

private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace platform::log
