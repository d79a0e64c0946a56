/*
 * Routes log entries from the free write function, which Logger calls, to one process-wide sink.
 * The sink pointer sits behind sinkMutex, and callers take a shared copy of it, so an entry is
 * written outside that lock and a sink replaced meanwhile lives until the write returns.
 * SyslogSink first probes the daemon's socket and hands lines to syslog only once a probe has
 * succeeded. CapturingSink keeps entries under its own mutex, and ScopedCapture swaps one in and
 * puts the earlier sink back.
 */
#include "platform/log/Log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/SyslogSink.h"

namespace platform::log {

namespace {

// Whether a daemon accepts connections on the socket; the log socket is a datagram socket on
// most systems and a stream socket on some.
bool daemonListens(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for its terminating zero, which the zeroed address supplies.
    if (path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (connected) return true;
        // EPROTOTYPE means that the socket exists but has the other type, so the next type is
        // worth trying; another error would only repeat.
        if (error != EPROTOTYPE) return false;
    }
    return false;
}

}  // namespace

SyslogSink::SyslogSink(std::string socketPath, std::chrono::steady_clock::duration retry)
    : socketPath_(std::move(socketPath)), retry_(retry) {
    std::lock_guard lock(mutex_);
    lookLocked();
}

void SyslogSink::lookLocked() {
    attempts_.fetch_add(1, std::memory_order_relaxed);
    const bool listens = daemonListens(socketPath_);
    // Counted from the end of the probe and guarded by mutex_, like each use of nextLook_.
    nextLook_ = std::chrono::steady_clock::now() + retry_;
    // LOG_NDELAY connects now; syslog() keeps the connection for every later line.
    if (listens) ::openlog("ostrel", LOG_PID | LOG_NDELAY, LOG_USER);
    // Stored after openlog, so a thread that reads true with acquire also sees the opened
    // connection.
    listening_.store(listens, std::memory_order_release);
}

void SyslogSink::write(const Entry& e) {
    if (!listening_.load(std::memory_order_acquire)) {
        std::lock_guard lock(mutex_);
        // Checked again under the lock, since another thread may have found the daemon while this
        // one waited.
        if (!listening_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() >= nextLook_) lookLocked();
        if (!listening_.load(std::memory_order_relaxed)) return;
    }
    int priority = LOG_NOTICE;
    switch (e.type) {
        case Type::debug: priority = LOG_DEBUG; break;
        case Type::info: priority = LOG_INFO; break;
        case Type::defaultType: priority = LOG_NOTICE; break;
        case Type::error: priority = LOG_ERR; break;
        case Type::fault: priority = LOG_CRIT; break;
    }
    ::syslog(priority, "[%s:%s] %s", e.subsystem.c_str(), e.category.c_str(), e.message.c_str());
}

namespace {

std::mutex sinkMutex;
std::shared_ptr<Sink>& currentSink() {
    static std::shared_ptr<Sink> sink;
    return sink;
}

std::shared_ptr<Sink> sink() {
    std::lock_guard lock(sinkMutex);
    auto& s = currentSink();
    // Made on first use, and again after setSink was given nullptr.
    if (!s) s = std::make_shared<SyslogSink>();
    return s;
}

}  // namespace

void CapturingSink::write(const Entry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<Entry> CapturingSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<Entry> CapturingSink::matching(std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const auto& e : entries_)
        if (e.message.find(text) != std::string::npos) out.push_back(e);
    return out;
}

void CapturingSink::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::shared_ptr<Sink> setSink(std::shared_ptr<Sink> sink) {
    std::lock_guard lock(sinkMutex);
    // Null when no sink has been used yet; passing that null back later brings syslog back.
    auto previous = currentSink();
    currentSink() = std::move(sink);
    return previous;
}

ScopedCapture::ScopedCapture() : sink_(std::make_shared<CapturingSink>()), previous_(setSink(sink_)) {}
// Guards must end in the reverse order of their creation, or an outer capture's sink is put back
// after its guard is gone.
ScopedCapture::~ScopedCapture() { setSink(previous_); }

std::vector<std::string> ScopedCapture::messages(std::optional<std::string_view> category) const {
    std::vector<std::string> out;
    for (auto& e : sink_->entries())
        if (!category || e.category == *category) out.push_back(std::move(e.message));
    return out;
}

bool isEnabled(Type type) { return sink()->isEnabled(type); }

void write(std::string_view subsystem, std::string_view category, Type type, std::string_view message) {
    auto s = sink();
    if (!s->isEnabled(type)) return;
    s->write(Entry{std::string(subsystem), std::string(category), type, std::string(message)});
}

}  // namespace platform::log
