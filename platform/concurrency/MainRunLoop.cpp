/*
 * Keeps ready jobs in a queue and timed jobs in a second store, both under one mutex, and runs
 * them on a single thread. Posting adds to a store, then wakes a loop asleep on the condition
 * variable and, through the wake handler, an outside event loop. The run functions bind the
 * calling thread and share `runOne`, which promotes due jobs and runs one with the lock released.
 */
#include "platform/concurrency/MainRunLoop.h"

#include <algorithm>

namespace platform {

MainRunLoop::MainRunLoop() = default;

MainRunLoop& MainRunLoop::main() {
    static MainRunLoop loop;
    return loop;
}

void MainRunLoop::post(std::function<void()> job) {
    // Copied under the lock but called after it is released, so the handler may itself post or
    // replace the handler without deadlocking on `mutex_`.
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake = wakeHandler_;
    }
    wake_.notify_all();
    if (wake) wake();
}

void MainRunLoop::postAfter(Clock::duration delay, std::function<void()> job) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        delayed_.add(Clock::now() + delay, std::move(job));
        wake = wakeHandler_;
    }
    wake_.notify_all();
    if (wake) wake();
}

void MainRunLoop::setWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wakeHandler_ = std::move(wake);
}

bool MainRunLoop::isCurrentThread() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void MainRunLoop::bindThread() {
    std::lock_guard lock(mutex_);
    // The first thread to run the loop keeps it; later calls change nothing.
    if (thread_ == std::thread::id()) thread_ = std::this_thread::get_id();
}

// Under the lock: moves due delayed jobs into the queue and runs one job, if any.
bool MainRunLoop::runOne(std::unique_lock<std::mutex>& lock) {
    delayed_.takeDue(Clock::now(), [&](std::function<void()> job) { jobs_.push_back(std::move(job)); });
    if (jobs_.empty()) return false;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Jobs may post more work, which needs this lock. Callers must read shared state afresh
    // afterwards.
    lock.unlock();
    job();
    lock.lock();
    return true;
}

std::size_t MainRunLoop::runUntilIdle() {
    bindThread();
    std::unique_lock lock(mutex_);
    std::size_t count = 0;
    while (runOne(lock)) ++count;
    return count;
}

void MainRunLoop::run() {
    bindThread();
    std::unique_lock lock(mutex_);
    // Cleared on entry, so a loop that was quit can run again.
    quit_ = false;
    while (!quit_) {
        if (runOne(lock)) continue;
        if (const auto due = delayed_.nextDue())
            wake_.wait_until(lock, *due);
        else
            wake_.wait(lock);
    }
}

void MainRunLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

bool MainRunLoop::runUntil(const std::function<bool()>& done, Clock::duration timeout) {
    bindThread();
    auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (runOne(lock)) {
        }
        // `done` may take the lock through other methods. It is tested before the deadline, so a
        // zero time-out still runs ready jobs and tests once.
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) return true;
        auto now = Clock::now();
        if (now >= deadline) return false;
        auto until = deadline;
        // With 100 ms left and a job due in 3 ms, the sleep lasts at most 3 ms.
        if (const auto due = delayed_.nextDue()) until = std::min(until, *due);
        // Wake at least every few milliseconds: `done` may depend on other threads' state.
        until = std::min(until, now + std::chrono::milliseconds(5));
        wake_.wait_until(lock, until);
    }
}

}  // namespace platform
