/*
 * A fixed set of threads shares one locked queue, each taking the oldest job and running it
 * unlocked. Destruction sets a flag, wakes the workers and joins them once the queue is drained.
 */
#include "platform/concurrency/ThreadPool.h"
#include "platform/concurrency/UsableCores.h"

#include <algorithm>

namespace platform {

namespace {
thread_local const ThreadPool* currentPool = nullptr;
}

ThreadPool::ThreadPool(std::size_t threads) {
    // A request for 0 threads gives 1, so posted jobs always have a worker.
    threads = std::max<std::size_t>(threads, 1);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

void ThreadPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool ThreadPool::isWorkerThread() const noexcept { return currentPool == this; }

void ThreadPool::workerLoop() {
    currentPool = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // An empty queue after the wait means the pool is stopping.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // An exception leaving a plain posted job would end the process; `submit` stores it in the
        // future instead.
        job();
    }
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool;
    return pool;
}

std::size_t ThreadPool::defaultThreadCount() {
    return usableCores();
}

}  // namespace platform
