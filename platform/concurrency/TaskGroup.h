#pragma once
// A group of child tasks on a pool: at most `limit` run at once, the first failure cancels the
// rest, and wait() rethrows it. A thread that waits runs pending tasks of its own group itself,
// so groups nest without starving the pool.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/concurrency/ThreadPool.h"

namespace platform {

class TaskGroup {
public:
    using Task = std::function<void(std::stop_token)>;

    // `parent` cancels the whole group; `limit` 0 means the pool's size.
    explicit TaskGroup(ThreadPool& pool = ThreadPool::shared(), std::stop_token parent = {},
                       std::size_t limit = 0);
    // Cancels what has not started and waits for what runs; errors are dropped.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void add(Task task);
    // Waits for every task; rethrows the first error, or CancellationError when the group was
    // cancelled and no task failed otherwise.
    void wait();
    void cancel();
    std::stop_token token() const;

private:
    struct State;
    static void runOne(const std::shared_ptr<State>& state);
    void schedule();

    ThreadPool& pool_;
    std::shared_ptr<State> state_;
};

}  // namespace platform
