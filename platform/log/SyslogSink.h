#pragma once
// The sink behind the system log: one connection to the log daemon, opened when the sink is
// made, so that a log line costs no connect. While no daemon listens, lines are dropped (as
// syslog drops them) and the socket is looked at again only after `retry`, not per line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/log/Log.h"

namespace platform::log {

class SyslogSink : public Sink {
public:
    static constexpr std::string_view defaultSocket = "/dev/log";

    explicit SyslogSink(std::string socketPath = std::string(defaultSocket),
                        std::chrono::steady_clock::duration retry = std::chrono::seconds(5));
    void write(const Entry& entry) override;

    // Whether the last look found a daemon listening, and how many looks (connects) there were.
    bool isListening() const noexcept { return listening_.load(std::memory_order_acquire); }
    std::int64_t connectAttempts() const noexcept { return attempts_.load(std::memory_order_relaxed); }

private:
    void lookLocked();

    const std::string socketPath_;
    const std::chrono::steady_clock::duration retry_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point nextLook_;
    std::atomic<bool> listening_{false};
    std::atomic<std::int64_t> attempts_{0};
};

}  // namespace platform::log
