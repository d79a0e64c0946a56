/*
 * Tasks wait in a shared state, and runners posted to the pool take them one after another until
 * none can be taken. A thread in `wait` takes tasks the same way, so progress does not depend on a
 * free worker. The first exception is stored and requests a stop, which empties the pending list
 * at the next take.
 */
#include "platform/concurrency/TaskGroup.h"

#include <optional>

#include "platform/core/Error.h"

namespace platform {

// Held by the group and by each posted runner, so a runner that starts after the group is gone
// still finds valid state, takes nothing and returns.
struct TaskGroup::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Task> pending;
    std::size_t running = 0;
    // Runners posted to the pool that have not started yet; `running` counts tasks already taken.
    std::size_t scheduled = 0;
    std::size_t limit = 1;
    std::exception_ptr error;
    std::stop_source stop;
    std::optional<std::stop_callback<std::function<void()>>> parentLink;

    // Under the lock: the next task to run, or nothing when the group is drained or cancelled.
    std::optional<Task> take() {
        if (stop.stop_requested()) pending.clear();
        if (pending.empty() || running >= limit) return std::nullopt;
        Task t = std::move(pending.front());
        pending.pop_front();
        ++running;
        return t;
    }

    void run(Task& task) {
        try {
            task(stop.get_token());
        } catch (...) {
            std::lock_guard lock(mutex);
            // Later failures, including cancellations caused by the first, are dropped.
            if (!error) error = std::current_exception();
            stop.request_stop();
        }
        std::lock_guard lock(mutex);
        --running;
        idle.notify_all();
    }
};

TaskGroup::TaskGroup(ThreadPool& pool, std::stop_token parent, std::size_t limit)
    : pool_(pool), state_(std::make_shared<State>()) {
    state_->limit = limit == 0 ? pool.size() : limit;
    if (parent.stop_possible()) {
        // The callback is stored inside the state, so a shared pointer here would form a cycle and
        // keep the state alive.
        std::weak_ptr<State> weak = state_;
        state_->parentLink.emplace(parent, std::function<void()>([weak] {
            if (auto s = weak.lock()) s->stop.request_stop();
        }));
    }
}

TaskGroup::~TaskGroup() {
    cancel();
    try {
        wait();
    } catch (...) {
    }
    state_->parentLink.reset();
}

void TaskGroup::add(Task task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.push_back(std::move(task));
    }
    schedule();
}

void TaskGroup::schedule() {
    std::size_t toPost = 0;
    {
        std::lock_guard lock(state_->mutex);
        // With a limit of 4, one task running and five pending, this posts three runners.
        while (state_->running + state_->scheduled < state_->limit &&
               state_->scheduled < state_->pending.size()) {
            ++state_->scheduled;
            ++toPost;
        }
    }
    for (std::size_t i = 0; i < toPost; ++i) {
        auto state = state_;
        pool_.post([state] { runOne(state); });
    }
}

void TaskGroup::runOne(const std::shared_ptr<State>& state) {
    // Keep taking tasks while there are any, so a window of `limit` stays full.
    bool first = true;
    for (;;) {
        std::optional<Task> task;
        {
            std::lock_guard lock(state->mutex);
            // Only a runner's first pass was counted as scheduled; later passes must not subtract
            // again.
            if (first) --state->scheduled;
            first = false;
            task = state->take();
            if (!task) {
                state->idle.notify_all();
                return;
            }
        }
        state->run(*task);
    }
}

void TaskGroup::wait() {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (auto task = state_->take()) {
            lock.unlock();
            state_->run(*task);
            lock.lock();
            continue;
        }
        // The limit is at least 1, so a failed take with nothing running means nothing is pending
        // either.
        if (state_->running == 0) break;
        state_->idle.wait(lock);
    }
    if (state_->error) {
        auto e = state_->error;
        // The error is handed out once; a further wait throws CancellationError, as the stop
        // request remains.
        state_->error = nullptr;
        std::rethrow_exception(e);
    }
    if (state_->stop.stop_requested()) throw CancellationError();
}

void TaskGroup::cancel() { state_->stop.request_stop(); }

std::stop_token TaskGroup::token() const { return state_->stop.get_token(); }

}  // namespace platform
