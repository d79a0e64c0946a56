#include "platform/defaults/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/log/Log.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"

namespace platform::defaults {

namespace {

const log::Logger& logger() {
    static const log::Logger instance("defaults");
    return instance;
}

std::mutex standardMutex;
std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}

std::string_view skipSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}

// The file's whole text; the error's text when it cannot be opened or read, none when missing.
struct FileRead {
    bool missing = false;
    std::string text;
    std::string problem;
};
FileRead readFile(const std::filesystem::path& file) {
    FileRead out;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) out.missing = true;
        else out.problem = std::strerror(errno);
        return out;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) out.problem = std::strerror(errno);
        if (n <= 0) break;
        out.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    // Only a missing file means nothing stored. One that cannot be opened or read (permissions,
    // I/O errors) is kept like one that cannot be parsed, so the next write cannot replace it.
    std::lock_guard lock(mutex_);
    if (!loadLocked()) moveAsideLocked();
}

UserDefaults::Stamp UserDefaults::stampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {true, S_ISREG(st.st_mode), st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool UserDefaults::loadLocked() const {
    const Stamp stamp = stampOf(file_);
    FileRead read = readFile(file_);
    if (read.missing) {
        stored_ = nlohmann::json::object();
        seen_ = stamp;
        return true;
    }
    problem_ = read.problem;
    if (problem_.empty()) {
        auto parsed = nlohmann::json::parse(read.text, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) {
            stored_ = std::move(parsed);
            seen_ = stamp;
            return true;
        }
        problem_ = "not a JSON object";
    }
    return false;
}

void UserDefaults::moveAsideLocked() {
    auto aside = file_;
    aside += ".broken";
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    logger().error("Unreadable user defaults " + file_.string() + " (" + problem_ + ") moved to " + aside.string() +
                   (ec ? " (move failed: " + ec.message() + ")" : ""));
    seen_ = stampOf(file_);
}

bool UserDefaults::refreshLocked() const {
    // The user may edit the file while the program runs: a change on disk is read again. A file
    // that does not read as an object now (half written, say) leaves the values as they were.
    const Stamp now = stampOf(file_);
    if (now == seen_) return true;
    if (now.exists && !now.regular) return true;
    return loadLocked();
}

std::filesystem::path UserDefaults::standardFile() {
    return paths::configHome() / "Ostrel" / "defaults.json";
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot) slot = std::make_shared<UserDefaults>(standardFile());
    return slot;
}

std::shared_ptr<UserDefaults> UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    auto previous = std::move(standardSlot());
    standardSlot() = std::move(defaults);
    return previous;
}

std::optional<nlohmann::json> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (auto it = stored_.find(key); it != stored_.end()) return *it;
    if (auto it = registered_.find(key); it != registered_.end()) return *it;
    return std::nullopt;
}

std::optional<nlohmann::json> UserDefaults::persistentObject(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (auto it = stored_.find(key); it != stored_.end()) return *it;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

bool UserDefaults::boolean(std::string_view key) const {
    auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        auto s = skipSpace(value->get_ref<const std::string&>());
        if (s.empty()) return false;
        char c = s.front();
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    auto value = object(key);
    if (!value) return 0;
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    // Values beyond the 64-bit range read as its nearest end, never as a wrapped-around number.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() > std::uint64_t(largest) ? largest : value->get<std::int64_t>();
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number()) {
        double v = value->get<double>();
        if (std::isnan(v)) return 0;
        if (v >= 9223372036854775808.0) return largest;
        if (v < -9223372036854775808.0) return smallest;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return std::strtoll(value->get_ref<const std::string&>().c_str(), nullptr, 10);
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    auto value = object(key);
    if (!value) return 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return std::strtod(value->get_ref<const std::string&>().c_str(), nullptr);
    return 0;
}

bool UserDefaults::set(std::string_view key, nlohmann::json value) {
    bool written = true, changed = false;
    {
        std::lock_guard lock(mutex_);
        // A write changes its own key only: every other key is as the file holds it now.
        if (!refreshLocked()) moveAsideLocked();
        auto& slot = stored_[std::string(key)];
        changed = slot != value;
        slot = std::move(value);
        written = persistLocked();
    }
    if (changed) notify();
    return written;
}

bool UserDefaults::remove(std::string_view key) {
    bool written = true;
    {
        std::lock_guard lock(mutex_);
        if (!refreshLocked()) moveAsideLocked();
        auto it = stored_.find(key);
        if (it == stored_.end()) return true;
        stored_.erase(it);
        written = persistLocked();
    }
    notify();
    return written;
}

UserDefaults::Observation UserDefaults::observe(std::function<void()> didChange) {
    auto observer = std::make_shared<Observer>();
    observer->didChange = std::move(didChange);
    {
        std::lock_guard lock(observersMutex_);
        std::erase_if(observers_, [](const auto& o) { return o->dropped.load(); });
        observers_.push_back(observer);
    }
    return Observation(observer.get(), [observer](const void*) {
        std::lock_guard calling(observer->calling);
        observer->dropped = true;
    });
}

namespace {

// The defaults whose observers this thread is calling, and whether a callback changed them again.
struct Notifying {
    const void* defaults;
    bool again = false;
};
thread_local std::vector<Notifying*> notifyingHere;

}  // namespace

void UserDefaults::notify() {
    // A change made by a callback is told once the callback has returned: told at once, it would
    // take the other observers' locks while this one's is held, and two threads doing so in turn
    // would wait for each other for ever.
    for (Notifying* frame : notifyingHere)
        if (frame->defaults == this) {
            frame->again = true;
            return;
        }
    Notifying frame{this};
    notifyingHere.push_back(&frame);
    struct Pop {
        ~Pop() { notifyingHere.pop_back(); }
    } pop;
    do {
        frame.again = false;
        std::vector<std::shared_ptr<Observer>> observers;
        {
            std::lock_guard lock(observersMutex_);
            for (const auto& o : observers_)
                if (!o->dropped) observers.push_back(o);
        }
        for (const auto& observer : observers) {
            std::lock_guard calling(observer->calling);
            if (!observer->dropped) observer->didChange();
        }
    } while (frame.again);
}

void UserDefaults::registerDefaults(const nlohmann::json& values) {
    if (!values.is_object()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values.items()) registered_[key] = value;
}

bool UserDefaults::persistLocked() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Invalid UTF-8 in a value becomes U+FFFD rather than making the whole file unwritable.
    ec = paths::writeAtomically(file_, stored_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!ec) {
        seen_ = stampOf(file_);
        return true;
    }
    logger().error("Could not write user defaults " + file_.string() + ": " + ec.message());
    return false;
}

}  // namespace platform::defaults
