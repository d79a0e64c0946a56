/*
 * Holds the process-wide state that the two devices' clock, ring and IO counts share, and checks
 * at compile time the struct sizes and lock-free atomics that the rest of the driver depends on.
 */
#include "plugin/TreliskAudio/DriverState.h"

namespace trelisk {

static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(sizeof(AudioStreamRangedDescription) == 56);
static_assert(std::atomic<Float32>::is_always_lock_free && std::atomic<Float64>::is_always_lock_free);

// All of these are constant-initialised: nothing runs at load time.
constinit AudioServerPlugInHostRef gHost = nullptr;
constinit std::mutex gStateMutex;
constinit UInt32 gRefCount = 0;
constinit UInt32 gIORunning[2] = {0, 0};
constinit std::atomic<Float64> gTicksPerFrame{0.0};
constinit std::atomic<UInt64> gAnchorHostTime{0};
constinit std::atomic<Float32> gRing[kRingLength]{};
constinit std::atomic<Float64> gLastWrittenSample{-1.0};

}  // namespace trelisk
