#pragma once

#include <atomic>
#include <mutex>

#include "plugin/TreliskAudio/TreliskAudio.h"

// The driver keeps all its state in process-wide globals: the server loads it once and never
// creates or destroys objects.
namespace trelisk {

inline constexpr Float64 kSampleRate = 48000.0;
inline constexpr UInt32 kZeroTimeStampPeriod = 16384;
inline constexpr UInt32 kRingLength = 65536;   // a power of two: the slot is the low 16 bits
inline constexpr Float64 kReadWindow = 32768;  // half the ring, away from the writer's slots

inline constexpr AudioStreamBasicDescription kStreamFormat{
    .mSampleRate = kSampleRate,
    .mFormatID = kAudioFormatLinearPCM,
    .mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
    .mBytesPerPacket = 4,
    .mFramesPerPacket = 1,
    .mBytesPerFrame = 4,
    .mChannelsPerFrame = 1,
    .mBitsPerChannel = 32,
    .mReserved = 0,
};

// The driver reference handed out is the address of this pointer to the table.
extern const AudioServerPlugInDriverInterface* const gInterfacePtr;

inline bool isOwnDriver(AudioServerPlugInDriverRef driver) { return driver == &gInterfacePtr; }

inline bool isDevice(AudioObjectID object) {
    return object == kTreliskMicrophoneDevice || object == kTreliskFeedDevice;
}

// Kept from initialisation on and never called: the driver asks the server for nothing.
extern AudioServerPlugInHostRef gHost;

// Guards gRefCount and gIORunning.
extern std::mutex gStateMutex;
extern UInt32 gRefCount;
// Starts not yet matched by a stop: [0] the Microphone device, [1] the Feed device.
extern UInt32 gIORunning[2];

inline UInt32& ioRunningCount(AudioObjectID device) {
    return gIORunning[device == kTreliskMicrophoneDevice ? 0 : 1];
}

// Host ticks per frame; 0 until initialised. Changed only while no IO runs, read without a lock.
extern std::atomic<Float64> gTicksPerFrame;
// Host time of the first start while both devices were idle; 0 before any start.
extern std::atomic<UInt64> gAnchorHostTime;

// The sample of sample time t lives in slot t mod kRingLength. Slots are relaxed atomics so that
// a reader that falls a whole ring behind sees stale samples, never a data race.
extern std::atomic<Float32> gRing[kRingLength];
// Sample time of the newest sample written, -1 when nothing was written since IO last started.
// The writer publishes it with release after storing the slots; the reader loads it with acquire.
extern std::atomic<Float64> gLastWrittenSample;

}  // namespace trelisk
