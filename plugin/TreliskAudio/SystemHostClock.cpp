#include <time.h>

#include "plugin/TreliskAudio/HostClock.h"

namespace trelisk {

// Ticks are nanoseconds of the monotonic clock, which never jumps with the wall clock.
UInt64 hostTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return UInt64(now.tv_sec) * 1'000'000'000u + UInt64(now.tv_nsec);
}

HostTimebase hostTimebase() { return {1, 1}; }

}  // namespace trelisk
