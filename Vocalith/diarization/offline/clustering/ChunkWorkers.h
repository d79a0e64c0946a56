#pragma once
// A small parallel loop over the fixed chunks of a computation, for the clustering's numeric
// passes: the caller takes part, helper threads live for the whole computation and sleep
// between passes.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace vocalith {

// Runs `work(chunk, worker)` for every chunk of a pass on up to `workers` threads, the caller
// among them. Helpers claim chunks as they come; the caller waits only for chunks in progress,
// never for a helper that has not woken up yet, which keeps a busy machine from stalling a pass.
class ChunkWorkers {
public:
    ChunkWorkers(std::size_t workers, std::size_t chunks) : chunks_(chunks) {
        for (std::size_t w = 1; w < workers; ++w)
            threads_.emplace_back([this, w] {
                for (uint64_t seen = 0;;) {
                    generation_.wait(seen);
                    seen = generation_.load();
                    if (stopping_) return;
                    drain(w);
                }
            });
    }
    ~ChunkWorkers() {
        stopping_ = true;
        ++generation_;
        generation_.notify_all();
    }

    void run(const std::function<void(std::size_t chunk, std::size_t worker)>& work) {
        work_ = &work;
        done_ = 0;
        next_.store(0);
        if (!threads_.empty()) {
            ++generation_;
            generation_.notify_all();
        }
        drain(0);
        for (std::size_t done; (done = done_.load()) < chunks_;) done_.wait(done);
    }

private:
    void drain(std::size_t worker) {
        for (std::size_t chunk; (chunk = next_.fetch_add(1)) < chunks_;) {
            (*work_)(chunk, worker);
            if (done_.fetch_add(1) + 1 == chunks_) done_.notify_all();
        }
    }

    std::size_t chunks_;
    const std::function<void(std::size_t, std::size_t)>* work_ = nullptr;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> threads_;
};

}  // namespace vocalith
