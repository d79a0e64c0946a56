/*
 * Reads and changes the calling thread's affinity mask through the Linux scheduler, to count cores
 * and to exclude one for an object's lifetime.
 */
#include "platform/concurrency/UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace platform {

static_assert(sizeof(cpu_set_t) == 128, "KeepOffCore keeps a cpu_set_t in its bytes");

std::size_t usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

int currentCore() { return ::sched_getcpu(); }

KeepOffCore::KeepOffCore(int core) noexcept {
    cpu_set_t own;
    // A mask of cores 0 to 3 without core 2 becomes 0, 1 and 3; a mask of core 2 alone stays, as a
    // thread needs one core.
    if (core < 0 || core >= CPU_SETSIZE || sched_getaffinity(0, sizeof own, &own) != 0 || !CPU_ISSET(core, &own) ||
        CPU_COUNT(&own) < 2)
        return;
    cpu_set_t others = own;
    CPU_CLR(core, &others);
    // Moves the thread at once when it is on that core.
    if (sched_setaffinity(0, sizeof others, &others) != 0) return;
    std::memcpy(saved_, &own, sizeof own);
    narrowed_ = true;
}

KeepOffCore::~KeepOffCore() {
    // Restores the mask of the calling thread, so destroy the object on the thread that made it.
    if (!narrowed_) return;
    cpu_set_t own;
    std::memcpy(&own, saved_, sizeof own);
    sched_setaffinity(0, sizeof own, &own);
}

}  // namespace platform
