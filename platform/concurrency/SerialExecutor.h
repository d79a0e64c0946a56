#pragma once
// Runs jobs one at a time, in the order posted, on a thread of its own (a recorder's sample
// queue, a stall-timer queue).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/concurrency/DelayedJobs.h"

namespace platform {

class SerialExecutor {
public:
    using Clock = std::chrono::steady_clock;

    explicit SerialExecutor(std::string label = {});
    // Runs what is already queued (not delayed jobs still waiting), then stops.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job);
    // Runs `job` once `delay` has passed, unless the returned handle is cancelled first.
    class Timer;
    std::shared_ptr<Timer> postAfter(Clock::duration delay, std::function<void()> job);

    // Runs `f` on the executor and waits for its result; inline when already on the executor.
    template <class F>
    auto sync(F f) -> std::invoke_result_t<F> {
        if (isCurrent()) return f();
        using R = std::invoke_result_t<F>;
        std::packaged_task<R()> task(std::move(f));
        auto future = task.get_future();
        post([&task] { task(); });
        return future.get();
    }

    bool isCurrent() const noexcept;
    const std::string& label() const noexcept { return label_; }

    class Timer {
    public:
        void cancel() noexcept { cancelled_.store(true); }
        bool isCancelled() const noexcept { return cancelled_.load(); }

    private:
        std::atomic<bool> cancelled_{false};
    };

private:
    struct Delayed {
        std::function<void()> job;
        std::shared_ptr<Timer> timer;
    };
    void loop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    DelayedJobs<Delayed> delayed_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace platform
