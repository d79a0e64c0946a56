#include "platform/log/Log.h"

#include <syslog.h>

namespace platform::log {

namespace {

class SyslogSink : public Sink {
public:
    SyslogSink() { ::openlog("ostrel", LOG_PID, LOG_USER); }
    void write(const Entry& e) override {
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
};

std::mutex sinkMutex;
std::shared_ptr<Sink>& currentSink() {
    static std::shared_ptr<Sink> sink;
    return sink;
}

std::shared_ptr<Sink> sink() {
    std::lock_guard lock(sinkMutex);
    auto& s = currentSink();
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
    auto previous = currentSink();
    currentSink() = std::move(sink);
    return previous;
}

ScopedCapture::ScopedCapture() : sink_(std::make_shared<CapturingSink>()), previous_(setSink(sink_)) {}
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
