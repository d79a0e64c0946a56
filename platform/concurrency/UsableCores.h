#pragma once

#include <cstddef>

namespace platform {

// The cores the calling thread may run on (its affinity mask, so that a process pinned to two
// cores sizes its work for two), at least 1.
std::size_t usableCores();

// The core the calling thread runs on at this moment, or -1 when the system does not say.
int currentCore();

// While it lives, the calling thread runs on any of its usable cores but `core`; its own
// affinity mask is put back at the end. For work handed to another thread to run beside the
// caller's: woken by the caller, the scheduler often queues the helper on the caller's own core,
// where the two take turns until the balancer moves one of them. Does nothing when `core` is not
// one of the thread's cores or is its only one.
class KeepOffCore {
public:
    explicit KeepOffCore(int core) noexcept;
    ~KeepOffCore();
    KeepOffCore(const KeepOffCore&) = delete;
    KeepOffCore& operator=(const KeepOffCore&) = delete;

private:
    bool narrowed_ = false;
    alignas(8) unsigned char saved_[128];  // the affinity mask to put back
};

}  // namespace platform
