#pragma once
// Jobs waiting for their time, for the run loop and the serial executor: released earliest
// first, and in the order they were added among jobs due at the same time. Not thread-safe;
// the owner holds its own lock.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace platform {

template <class Job>
class DelayedJobs {
public:
    using Clock = std::chrono::steady_clock;

    void add(Clock::time_point due, Job job) { jobs_.emplace(Key{due, nextOrder_++}, std::move(job)); }

    // Hands every job due by `now` to `take`, earliest first, and forgets it.
    template <class Take>
    void takeDue(Clock::time_point now, Take&& take) {
        while (!jobs_.empty() && jobs_.begin()->first.due <= now) {
            auto node = jobs_.extract(jobs_.begin());
            take(std::move(node.mapped()));
        }
    }

    // Forgets the jobs for which `drop` holds.
    template <class Drop>
    void removeIf(Drop&& drop) {
        std::erase_if(jobs_, [&](const auto& entry) { return drop(entry.second); });
    }

    // When the earliest job is due; none when nothing waits.
    std::optional<Clock::time_point> nextDue() const {
        if (jobs_.empty()) return std::nullopt;
        return jobs_.begin()->first.due;
    }
    bool empty() const noexcept { return jobs_.empty(); }

private:
    struct Key {
        Clock::time_point due;
        std::uint64_t order;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    std::map<Key, Job> jobs_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace platform
