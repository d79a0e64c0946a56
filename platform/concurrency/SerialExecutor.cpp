#include "platform/concurrency/SerialExecutor.h"

#include <algorithm>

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
    auto timer = std::make_shared<Timer>();
    {
        std::lock_guard lock(mutex_);
        delayed_.push_back({Clock::now() + delay, nextOrder_++, std::move(job), timer});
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
        auto now = Clock::now();
        std::vector<Delayed> due;
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->timer->isCancelled()) {
                it = delayed_.erase(it);
            } else if (it->due <= now) {
                due.push_back(std::move(*it));
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        for (auto& d : due) {
            auto timer = d.timer;
            jobs_.push_back([timer, job = std::move(d.job)] {
                if (!timer->isCancelled()) job();
            });
        }

        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (stopping_) return;
        if (delayed_.empty()) {
            wake_.wait(lock);
        } else {
            // A copy: a job posted while this thread waits may reallocate `delayed_`.
            const auto due = std::min_element(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
                                 return a.due < b.due;
                             })->due;
            wake_.wait_until(lock, due);
        }
    }
}

}  // namespace platform
