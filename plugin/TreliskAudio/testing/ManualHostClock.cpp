// The host clock of the test build of the bundle: it stands still until the test host moves it.
#include <atomic>

#include "plugin/TreliskAudio/HostClock.h"

namespace {
std::atomic<UInt64> gNow{0};
std::atomic<UInt32> gNumerator{1};
std::atomic<UInt32> gDenominator{1};
}  // namespace

namespace trelisk {

UInt64 hostTime() { return gNow.load(std::memory_order_relaxed); }

HostTimebase hostTimebase() {
    return {gNumerator.load(std::memory_order_relaxed), gDenominator.load(std::memory_order_relaxed)};
}

}  // namespace trelisk

extern "C" __attribute__((visibility("default"))) void TreliskAudioTest_SetHostTime(UInt64 ticks) {
    gNow.store(ticks, std::memory_order_relaxed);
}

// Read by the driver when it is initialised.
extern "C" __attribute__((visibility("default"))) void TreliskAudioTest_SetHostTimebase(UInt32 numerator,
                                                                                        UInt32 denominator) {
    gNumerator.store(numerator, std::memory_order_relaxed);
    gDenominator.store(denominator, std::memory_order_relaxed);
}
