/*
 * One thread owned by the object drains a queue of jobs, and delayed jobs enter that same queue
 * when due, so no two jobs overlap. A thread-local pointer marks the thread, which lets `sync` run
 * inline there instead of waiting on itself. The destructor sets a flag and joins, and the loop
 * leaves only when its queue is empty.
 */
#include "platform/concurrency/SerialExecutor.h"

namespace platform {

namespace {
thread_local const SerialExecutor* currentExecutor = nullptr;
}

SerialExecutor::SerialExecutor(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { loop(); });
}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

std::shared_ptr<SerialExecutor::Timer> SerialExecutor::postAfter(Clock::duration delay,
                                                                 std::function<void()> job) {
    // Shared by the caller and the waiting job, so either may let go of it first.
    auto timer = std::make_shared<Timer>();
    {
        std::lock_guard lock(mutex_);
        delayed_.add(Clock::now() + delay, {std::move(job), timer});
    }
    wake_.notify_one();
    return timer;
}

bool SerialExecutor::isCurrent() const noexcept { return currentExecutor == this; }

void SerialExecutor::loop() {
    currentExecutor = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Move delayed jobs that are due into the queue, earliest first.
        delayed_.removeIf([](const Delayed& d) { return d.timer->isCancelled(); });
        delayed_.takeDue(Clock::now(), [&](Delayed d) {
            // Tested again when the job's turn comes, because a job queued ahead of it may cancel
            // the timer.
            jobs_.push_back([timer = std::move(d.timer), job = std::move(d.job)] {
                if (!timer->isCancelled()) job();
            });
        });

        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        // Reached only with an empty queue; delayed jobs not yet due are dropped here.
        if (stopping_) return;
        // A copy: a job posted while this thread waits may change `delayed_`.
        if (const auto due = delayed_.nextDue())
            wake_.wait_until(lock, *due);
        else
            wake_.wait(lock);
    }
}

}  // namespace platform
