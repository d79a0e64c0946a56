// Both devices share one clock, anchored when IO starts on an idle driver, and one ring: the
// Feed writes at the output sample time of its cycle, the Microphone reads at the input sample
// time of its cycle, so what was played at time T is heard at time T.
#include "plugin/TreliskAudio/IO.h"

#include "plugin/TreliskAudio/DriverState.h"
#include "plugin/TreliskAudio/HostClock.h"

namespace trelisk {
namespace {

constexpr Float64 kLargestSampleTime = 9007199254740992.0;  // 2^53

std::atomic<Float32>& slot(Float64 sampleTime) {
    return gRing[static_cast<UInt64>(sampleTime) & (kRingLength - 1)];
}

void clearRing() {
    for (auto& sample : gRing) {
        sample.store(0.0f, std::memory_order_relaxed);
    }
}

bool isOwnDevice(AudioServerPlugInDriverRef driver, AudioObjectID device) {
    return isOwnDriver(driver) && isDevice(device);
}

// The IO path takes no lock and allocates nothing.
void writeFeed(Float64 outputTime, const Float32* samples, UInt32 frameCount) {
    // Negative, infinite or huge times (beyond 2^53, where a Float64 no longer counts every
    // frame) have no slot: converting them to an integer is undefined. Nothing is written.
    if (!(outputTime >= 0.0) || !(outputTime + Float64(frameCount) < kLargestSampleTime)) {
        return;
    }
    for (UInt32 i = 0; i < frameCount; ++i) {
        slot(outputTime + Float64(i)).store(samples[i], std::memory_order_relaxed);
    }
    gLastWrittenSample.store(outputTime + Float64(frameCount) - 1.0, std::memory_order_release);
}

// Silence for times not yet written, for times a read window or more behind the newest written
// sample (their slots are being reused), and for negative times.
void readMicrophone(Float64 inputTime, Float32* samples, UInt32 frameCount) {
    const Float64 last = gLastWrittenSample.load(std::memory_order_acquire);
    for (UInt32 i = 0; i < frameCount; ++i) {
        const Float64 s = inputTime + Float64(i);
        const bool readable = s >= 0.0 && last >= 0.0 && s <= last && s > last - kReadWindow;
        samples[i] = readable ? slot(s).load(std::memory_order_relaxed) : 0.0f;
    }
}

}  // namespace

void initializeClock() {
    const HostTimebase timebase = hostTimebase();
    // Host ticks per second divided by the sample rate.
    gTicksPerFrame.store(
        Float64(timebase.denominator) * 1'000'000'000.0 / Float64(timebase.numerator) / kSampleRate,
        std::memory_order_relaxed);
    clearRing();
}

OSStatus Trelisk_StartIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32) {
    if (!isOwnDevice(driver, device)) {
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard lock(gStateMutex);
    if (gIORunning[0] == 0 && gIORunning[1] == 0) {
        gAnchorHostTime.store(hostTime(), std::memory_order_relaxed);
        gLastWrittenSample.store(-1.0, std::memory_order_release);
        clearRing();
    }
    ++ioRunningCount(device);
    return kAudioHardwareNoError;
}

// The anchor, the ring and the last written sample stay until the next start on an idle driver.
OSStatus Trelisk_StopIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32) {
    if (!isOwnDevice(driver, device)) {
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard lock(gStateMutex);
    if (UInt32& count = ioRunningCount(device); count > 0) {
        --count;
    }
    return kAudioHardwareNoError;
}

// A zero time stamp every kZeroTimeStampPeriod frames from the anchor, at exactly kSampleRate
// frames per second of host time; both devices report the same.
OSStatus Trelisk_GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32,
                                  Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed) {
    if (!isOwnDevice(driver, device)) {
        return kAudioHardwareBadObjectError;
    }
    const Float64 period = gTicksPerFrame.load(std::memory_order_relaxed) * kZeroTimeStampPeriod;
    const UInt64 anchor = gAnchorHostTime.load(std::memory_order_relaxed);
    const UInt64 now = hostTime();
    const UInt64 elapsed = now > anchor ? now - anchor : 0;
    // Before initialisation there is no rate yet: the clock stands at the anchor.
    const UInt64 periods = period > 0.0 ? static_cast<UInt64>(Float64(elapsed) / period) : 0;
    if (outSampleTime) {
        *outSampleTime = Float64(periods * kZeroTimeStampPeriod);
    }
    if (outHostTime) {
        *outHostTime = anchor + static_cast<UInt64>(Float64(periods) * period);
    }
    if (outSeed) {
        *outSeed = 1;
    }
    return kAudioHardwareNoError;
}

OSStatus Trelisk_WillDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32,
                                   UInt32 operation, Boolean* outWillDo, Boolean* outWillDoInPlace) {
    if (!isOwnDevice(driver, device)) {
        return kAudioHardwareBadObjectError;
    }
    if (outWillDo) {
        *outWillDo =
            (device == kTreliskFeedDevice && operation == kAudioServerPlugInIOOperationWriteMix) ||
            (device == kTreliskMicrophoneDevice && operation == kAudioServerPlugInIOOperationReadInput);
    }
    if (outWillDoInPlace) {
        *outWillDoInPlace = true;
    }
    return kAudioHardwareNoError;
}

OSStatus Trelisk_BeginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32, UInt32,
                                  UInt32, const AudioServerPlugInIOCycleInfo*) {
    return isOwnDevice(driver, device) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

OSStatus Trelisk_DoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, AudioObjectID, UInt32,
                               UInt32 operation, UInt32 frameCount,
                               const AudioServerPlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer, void*) {
    if (!isOwnDevice(driver, device)) {
        return kAudioHardwareBadObjectError;
    }
    if (ioCycleInfo == nullptr || (ioMainBuffer == nullptr && frameCount > 0)) {
        return kAudioHardwareNoError;
    }
    auto* samples = static_cast<Float32*>(ioMainBuffer);
    if (device == kTreliskFeedDevice && operation == kAudioServerPlugInIOOperationWriteMix) {
        writeFeed(ioCycleInfo->mOutputTime.mSampleTime, samples, frameCount);
    } else if (device == kTreliskMicrophoneDevice && operation == kAudioServerPlugInIOOperationReadInput) {
        readMicrophone(ioCycleInfo->mInputTime.mSampleTime, samples, frameCount);
    }
    return kAudioHardwareNoError;
}

OSStatus Trelisk_EndIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32, UInt32,
                                UInt32, const AudioServerPlugInIOCycleInfo*) {
    return isOwnDevice(driver, device) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

}  // namespace trelisk
