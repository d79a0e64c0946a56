#pragma once
// The one asynchronous stream of the project: a producer pushes values and closes the channel
// (with or without an error); a consumer pops until the channel is drained. A capacity of zero
// means unbounded; a bounded channel blocks its producer while full.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/core/Error.h"

namespace platform {

template <class T>
class Channel {
public:
    explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Returns false (and drops the value) when the channel is closed or the token asks to stop.
    bool push(T value, std::stop_token token = {}) {
        std::unique_lock lock(mutex_);
        if (capacity_ > 0) {
            wait(lock, notFull_, token, [&] { return closed_ || queue_.size() < capacity_; });
        }
        if (closed_ || token.stop_requested()) return false;
        queue_.push_back(std::move(value));
        // Woken after the lock is let go: a reader woken under it would only block on the lock.
        lock.unlock();
        notEmpty_.notify_one();
        return true;
    }

    // Ends the stream; a consumer sees the error (rethrown by pop) after the remaining values.
    void close(std::exception_ptr error = nullptr) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        error_ = std::move(error);
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    // Next value; nullopt once closed and drained. Rethrows the closing error after the last
    // value, and throws CancellationError when the token asks to stop while waiting.
    std::optional<T> pop(std::stop_token token = {}) {
        std::unique_lock lock(mutex_);
        wait(lock, notEmpty_, token, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) {
            if (!closed_) throw CancellationError();
            if (error_) std::rethrow_exception(error_);
            return std::nullopt;
        }
        T value = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (capacity_ > 0) notFull_.notify_one();
        return value;
    }

    // Non-blocking: a value when one is ready.
    std::optional<T> tryPop() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        notFull_.notify_one();
        return value;
    }

    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    // Waits on `cv` until `ready()` or a stop of `token`, holding `lock` again on return. A plain
    // condition variable, not the _any kind: that one signals under a mutex of its own, on which
    // the woken thread then blocks, two more thread switches per value where producer and consumer
    // share a core. A stop wakes the waiter through a callback that takes the lock, so that the
    // wake cannot fall between the waiter's test and its sleep; the callback comes and goes with
    // the lock let go, as its removal waits for a run of it, which may be waiting for the lock.
    template <class Ready>
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const std::stop_token& token,
              Ready ready) {
        if (!token.stop_possible()) return cv.wait(lock, ready);
        while (!ready() && !token.stop_requested()) {
            lock.unlock();
            {
                std::stop_callback wake(token, [&] {
                    std::lock_guard guard(mutex_);
                    cv.notify_all();
                });
                lock.lock();
                cv.wait(lock, [&] { return ready() || token.stop_requested(); });
                lock.unlock();
            }
            lock.lock();
        }
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<T> queue_;
    bool closed_ = false;
    std::exception_ptr error_;
};

}  // namespace platform
