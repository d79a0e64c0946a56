#pragma once
// A bounded pool of worker threads: what task groups and detached tasks run on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

class ThreadPool {
public:
    explicit ThreadPool(std::size_t threads = defaultThreadCount());
    // Finishes the work already queued, then joins the workers.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> job);

    template <class F>
    auto submit(F f) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    std::size_t size() const noexcept { return workers_.size(); }
    bool isWorkerThread() const noexcept;

    // The process-wide pool, one thread per core the process may run on.
    static ThreadPool& shared();
    static std::size_t defaultThreadCount();

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace platform
