#pragma once
// The application's main thread: services post results to it from any thread. The application
// runs it inside the Qt event loop; tests drive it by hand with runUntilIdle() or runUntil().

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/concurrency/DelayedJobs.h"

namespace platform {

class MainRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    MainRunLoop();

    // The process's main loop; its thread is the one that first runs it.
    static MainRunLoop& main();

    void post(std::function<void()> job);
    void postAfter(Clock::duration delay, std::function<void()> job);

    // Runs until quit() is called.
    void run();
    void quit();
    // Runs every job that is ready, including jobs they post, without waiting for delayed
    // ones; returns how many ran.
    std::size_t runUntilIdle();
    // Runs jobs (waiting for delayed ones) until `done` holds or the time-out passes; returns
    // whether `done` holds.
    bool runUntil(const std::function<bool()>& done, Clock::duration timeout);

    bool isCurrentThread() const;
    // Called by an outside event loop that owns the thread, to be woken when work arrives.
    void setWakeHandler(std::function<void()> wake);

private:
    bool runOne(std::unique_lock<std::mutex>& lock);
    void bindThread();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    DelayedJobs<std::function<void()>> delayed_;
    bool quit_ = false;
    std::thread::id thread_;
    std::function<void()> wakeHandler_;
};

}  // namespace platform
