#pragma once
// User defaults: a registration domain that lives for the
// run (filled at every start) under the values the user stored, which persist as one JSON object
// in $XDG_CONFIG_HOME/Ostrel/defaults.json. Every change is written through at once, atomically,
// and changes only its own key: the file is read again whenever it changed on disk (the user
// may edit it while the program runs), before a read as before a write.
// Reads are typed; a value of another type reads as missing.
// Thread-safe.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::defaults {

class UserDefaults {
public:
    // Loads the stored values from `file`; a missing file means nothing stored. A file that
    // cannot be opened, read or parsed is moved aside (".broken" appended) and logged, so the
    // next write cannot destroy it.
    explicit UserDefaults(std::filesystem::path file);

    // The process-wide defaults, over $XDG_CONFIG_HOME/Ostrel/defaults.json.
    static std::shared_ptr<UserDefaults> standard();
    // Replaces the process-wide defaults (tests); returns the previous ones.
    static std::shared_ptr<UserDefaults> setStandard(std::shared_ptr<UserDefaults> defaults);
    static std::filesystem::path standardFile();

    // The stored value, else the registered one.
    std::optional<nlohmann::json> object(std::string_view key) const;
    // Only a stored value, ignoring the registration domain.
    std::optional<nlohmann::json> persistentObject(std::string_view key) const;
    // A string value; anything else reads as missing.
    std::optional<std::string> string(std::string_view key) const;
    // Booleans as they are; numbers true when non-zero; strings true when they start with
    // Y, y, T, t or a non-zero digit; anything else false.
    bool boolean(std::string_view key) const;
    // Numbers cut towards zero, beyond the 64-bit range its nearest end; Booleans 0 or 1;
    // strings by their leading integer; else 0.
    std::int64_t integer(std::string_view key) const;
    // Numbers; Booleans 0 or 1; strings by their leading number; else 0.
    double doubleValue(std::string_view key) const;

    // Each returns false when the change could not be written to disk (logged); the value is
    // still in effect for this run.
    bool set(std::string_view key, nlohmann::json value);
    bool set(std::string_view key, const char* value) { return set(key, nlohmann::json(value)); }
    bool remove(std::string_view key);

    // Calls `didChange` after each `set` or `remove` that changed a stored value, on the thread
    // that made it, outside the lock: views that show a value redraw when another window changes it.
    // A change that a callback makes is told once that callback has returned, so that callbacks on
    // two threads may each write a value.
    // The calls last as long as the returned handle: its end waits for a call under way on another
    // thread, and no call begins after it, so the callback's owner may go right after.
    using Observation = std::shared_ptr<const void>;
    [[nodiscard]] Observation observe(std::function<void()> didChange);

    // Merges `values` (an object) into the registration domain; nothing is written.
    void registerDefaults(const nlohmann::json& values);

    const std::filesystem::path& file() const noexcept { return file_; }

private:
    // What tells one state of the file from another.
    struct Stamp {
        bool exists = false;
        bool regular = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::filesystem::path& file);
    // Reads the file into the stored values; false (problem_ set, values kept) when it cannot.
    bool loadLocked() const;
    // Reads the file again when it changed since it was last read or written.
    bool refreshLocked() const;
    void moveAsideLocked();
    bool persistLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable nlohmann::json stored_ = nlohmann::json::object();
    mutable Stamp seen_;
    mutable std::string problem_;
    nlohmann::json registered_ = nlohmann::json::object();

    // Told of changes; guarded apart from the values, so that a callback may read them. Each call
    // holds its observer's own lock, which the handle's end takes; recursive, for a callback that
    // drops its own handle.
    struct Observer {
        std::recursive_mutex calling;
        std::atomic<bool> dropped{false};  // set under `calling`; read without it to prune the list
        std::function<void()> didChange;
    };
    void notify();
    std::mutex observersMutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace platform::defaults
