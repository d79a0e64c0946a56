// Every property of the five objects is described once, in describe(); what a request does with
// the description (check that it exists, measure it, write it) is up to the sink it passes.
#include "plugin/TreliskAudio/Properties.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "plugin/TreliskAudio/DriverState.h"

namespace trelisk {
namespace {

constexpr const char* kManufacturer = "Ostrel";
// The order matters to a caller with a small buffer: with room for one id, it gets the Microphone.
constexpr AudioObjectID kDevices[] = {kTreliskMicrophoneDevice, kTreliskFeedDevice};
constexpr AudioValueRange kRateRange{kSampleRate, kSampleRate};
constexpr AudioStreamRangedDescription kRangedFormat{kStreamFormat, kRateRange};
// Both devices report this same domain because they take their time stamps from one anchor and one
// rate.
constexpr UInt32 kClockDomain = AUDIO_FOUR_CC('T', 'R', 'E', 'L');

// Copied out byte for byte as the value of a property, so it must stay two adjacent UInt32, 8
// bytes.
struct StereoPair {
    UInt32 left;
    UInt32 right;
};

// A sink receives one of these calls per property:
//   value(v)          a fixed-size value
//   string(text)      a new string, handed to the caller
//   list(ids)         a list of ids of which as many are written as fit
//   empty()           an empty list
//   deviceForUID()    the device named by the UID in the qualifier
//   running(device)   whether IO runs on the device
template <class Sink>
OSStatus describeDevice(AudioObjectID device, const AudioObjectPropertyAddress& address, Sink& out) {
    // describe() passes the two device ids and nothing else; whatever is not the Microphone is
    // taken for the Feed here.
    const bool microphone = device == kTreliskMicrophoneDevice;
    const AudioObjectID stream = microphone ? kTreliskMicrophoneStream : kTreliskFeedStream;
    const AudioObjectPropertyScope streamScope =
        microphone ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    switch (address.mSelector) {
    // The braces fix the template argument as UInt32, so the sinks measure and copy 4 bytes
    // whatever type the enumerator has.
    case kAudioObjectPropertyBaseClass: return out.value(UInt32{kAudioObjectClassID});
    case kAudioObjectPropertyClass: return out.value(UInt32{kAudioDeviceClassID});
    case kAudioObjectPropertyOwner: return out.value(UInt32{kTreliskPlugIn});
    case kAudioObjectPropertyName: return out.string(microphone ? "Ostrel Microphone" : "Ostrel Feed");
    case kAudioObjectPropertyManufacturer: return out.string(kManufacturer);
    // A one-entry list sent as a fixed-size value: same 4 bytes, but a buffer that is too small is
    // refused, whereas list() would write fewer ids and succeed.
    case kAudioObjectPropertyOwnedObjects: return out.value(stream);
    case kAudioObjectPropertyControlList: return out.empty();
    case kAudioDevicePropertyDeviceUID:
        return out.string(microphone ? kTreliskMicrophoneUID : kTreliskFeedUID);
    case kAudioDevicePropertyModelUID: return out.string(kTreliskModelUID);
    case kAudioDevicePropertyTransportType: return out.value(UInt32{kAudioDeviceTransportTypeVirtual});
    case kAudioDevicePropertyRelatedDevices: return out.value(device);
    case kAudioDevicePropertyClockDomain: return out.value(kClockDomain);
    case kAudioDevicePropertyDeviceIsAlive: return out.value(UInt32{1});
    // Left to the sink so that the state lock is taken only when the answer is really written, not
    // when the property is probed or measured.
    case kAudioDevicePropertyDeviceIsRunning: return out.running(device);
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
        // 1 for the Microphone asked about input, 0 for other scopes, global included, and for the
        // Feed in each scope.
        return out.value(UInt32{microphone && address.mScope == kAudioObjectPropertyScopeInput});
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice: return out.value(UInt32{0});
    case kAudioDevicePropertyLatency: return out.value(UInt32{0});
    case kAudioDevicePropertySafetyOffset: return out.value(UInt32{0});
    case kAudioDevicePropertyStreams:
        // The Microphone asked in the output scope reaches the empty list below: the property
        // still exists there, with 0 bytes.
        if (address.mScope == kAudioObjectPropertyScopeGlobal || address.mScope == streamScope) {
            return out.value(stream);
        }
        return out.empty();
    case kAudioDevicePropertyNominalSampleRate: return out.value(kSampleRate);
    case kAudioDevicePropertyAvailableNominalSampleRates: return out.value(kRateRange);
    case kAudioDevicePropertyZeroTimeStampPeriod: return out.value(kZeroTimeStampPeriod);
    case kAudioDevicePropertyPreferredChannelsForStereo: return out.value(StereoPair{1, 1});
    case kAudioDevicePropertyIsHidden: return out.value(UInt32{!microphone});
    default: return kAudioHardwareUnknownPropertyError;
    }
}

template <class Sink>
OSStatus describeStream(AudioObjectID stream, const AudioObjectPropertyAddress& address, Sink& out) {
    const bool input = stream == kTreliskMicrophoneStream;
    switch (address.mSelector) {
    case kAudioObjectPropertyBaseClass: return out.value(UInt32{kAudioObjectClassID});
    case kAudioObjectPropertyClass: return out.value(UInt32{kAudioStreamClassID});
    case kAudioObjectPropertyOwner:
        return out.value(UInt32{input ? kTreliskMicrophoneDevice : kTreliskFeedDevice});
    case kAudioObjectPropertyName: return out.string(input ? "Ostrel Microphone" : "Ostrel Feed");
    case kAudioObjectPropertyOwnedObjects: return out.empty();
    case kAudioStreamPropertyIsActive: return out.value(UInt32{1});
    case kAudioStreamPropertyDirection: return out.value(UInt32{input});
    case kAudioStreamPropertyTerminalType:
        return out.value(
            UInt32{input ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker});
    case kAudioStreamPropertyStartingChannel: return out.value(UInt32{1});
    case kAudioStreamPropertyLatency: return out.value(UInt32{0});
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: return out.value(kStreamFormat);
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: return out.value(kRangedFormat);
    default: return kAudioHardwareUnknownPropertyError;
    }
}

// Routes a request to the object's set of properties. A read runs it twice, first with Probe and
// then with the sink that does the work, so a branch must act only through the sink. A property
// added here becomes visible to probing, measuring and reading together.
template <class Sink>
OSStatus describe(AudioObjectID object, const AudioObjectPropertyAddress& address, Sink& out) {
    switch (object) {
    case kTreliskPlugIn:
        switch (address.mSelector) {
        case kAudioObjectPropertyBaseClass: return out.value(UInt32{kAudioObjectClassID});
        case kAudioObjectPropertyClass: return out.value(UInt32{kAudioPlugInClassID});
        case kAudioObjectPropertyOwner: return out.value(UInt32{kAudioObjectUnknown});
        case kAudioObjectPropertyManufacturer: return out.string(kManufacturer);
        case kAudioObjectPropertyOwnedObjects:
        // The streams are missing from the owned objects because each belongs to its device, not
        // to the plug-in. Both selectors give 2 × 4 = 8 bytes.
        case kAudioPlugInPropertyDeviceList: return out.list(kDevices);
        case kAudioPlugInPropertyBoxList: return out.empty();
        case kAudioPlugInPropertyResourceBundle: return out.string("");  // the plug-in's own bundle
        // Probe and SizeMeter do not look at the qualifier, so the property exists and measures 4
        // bytes without one; Writer is where it is checked.
        case kAudioPlugInPropertyTranslateUIDToDevice: return out.deviceForUID();
        default: return kAudioHardwareUnknownPropertyError;
        }
    case kTreliskMicrophoneDevice:
    case kTreliskFeedDevice: return describeDevice(object, address, out);
    case kTreliskMicrophoneStream:
    case kTreliskFeedStream: return describeStream(object, address, out);
    default: return kAudioHardwareUnknownPropertyError;
    }
}

// Only asks whether a property exists.
struct Probe {
    template <class T>
    OSStatus value(const T&) {
        return kAudioHardwareNoError;
    }
    OSStatus string(const char*) { return kAudioHardwareNoError; }
    OSStatus list(std::span<const AudioObjectID>) { return kAudioHardwareNoError; }
    OSStatus empty() { return kAudioHardwareNoError; }
    OSStatus deviceForUID() { return kAudioHardwareNoError; }
    OSStatus running(AudioObjectID) { return kAudioHardwareNoError; }
};

// Measures the full size of a value.
struct SizeMeter {
    UInt32 size = 0;

    template <class T>
    OSStatus value(const T&) {
        return measured(sizeof(T));
    }
    // Counts the reference, 8 bytes on a 64-bit system, and not the characters of the text.
    OSStatus string(const char*) { return measured(sizeof(CFStringRef)); }
    OSStatus list(std::span<const AudioObjectID> ids) { return measured(ids.size_bytes()); }
    OSStatus empty() { return measured(0); }
    OSStatus deviceForUID() { return measured(sizeof(AudioObjectID)); }
    OSStatus running(AudioObjectID) { return measured(sizeof(UInt32)); }

    OSStatus measured(size_t bytes) {
        size = UInt32(bytes);
        return kAudioHardwareNoError;
    }
};

AudioObjectID deviceWithUID(CFStringRef uid) {
    const char* text = CFStringGetCStringPtr(uid, kCFStringEncodingUTF8);
    if (text == nullptr) {
        return kAudioObjectUnknown;
    }
    if (std::strcmp(text, kTreliskMicrophoneUID) == 0) {
        return kTreliskMicrophoneDevice;
    }
    if (std::strcmp(text, kTreliskFeedUID) == 0) {
        return kTreliskFeedDevice;
    }
    // No match is an answer and not an error: the caller receives id 0 with a success status.
    return kAudioObjectUnknown;
}

// Writes a value into the caller's buffer.
class Writer {
public:
    // Borrows the pointers for one call and does not check them: outSize and out must be non-null,
    // which Trelisk_GetPropertyData ensures. The qualifier may be null; deviceForUID() tests it.
    Writer(UInt32 qualifierSize, const void* qualifier, UInt32 capacity, UInt32* outSize, void* out)
        : qualifierSize_(qualifierSize),
          qualifier_(qualifier),
          capacity_(capacity),
          outSize_(outSize),
          out_(out) {}

    template <class T>
    OSStatus value(const T& v) {
        // A larger buffer is fine, as the true size is reported. On refusal neither the buffer nor
        // outSize is touched.
        if (capacity_ < sizeof(T)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // A byte copy, because the caller's buffer comes as void* with no promised alignment.
        std::memcpy(out_, &v, sizeof(T));
        *outSize_ = sizeof(T);
        return kAudioHardwareNoError;
    }

    // The string is made only once it is sure to be handed over.
    OSStatus string(const char* text) {
        // value() makes the same test, but only after the string has been created; refusing there
        // would leak it.
        if (capacity_ < sizeof(CFStringRef)) {
            return kAudioHardwareBadPropertySizeError;
        }
        // The Create function returns a string with one reference, which passes to the caller
        // along with the bytes; the caller has to release it.
        return value(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
    }

    OSStatus list(std::span<const AudioObjectID> ids) {
        // The division rounds down, so no id is cut in half: 7 bytes of capacity hold 7 ÷ 4 = 1
        // id. With under 4 bytes nothing is written and the call still succeeds.
        const size_t count = std::min(ids.size(), size_t{capacity_ / sizeof(AudioObjectID)});
        std::memcpy(out_, ids.data(), count * sizeof(AudioObjectID));
        *outSize_ = UInt32(count * sizeof(AudioObjectID));
        return kAudioHardwareNoError;
    }

    OSStatus empty() {
        *outSize_ = 0;
        return kAudioHardwareNoError;
    }

    OSStatus deviceForUID() {
        // The qualifier must be exactly one string reference; the size is tested before it is read
        // below.
        if (qualifier_ == nullptr || qualifierSize_ != sizeof(CFStringRef)) {
            return kAudioHardwareBadPropertySizeError;
        }
        CFStringRef uid;
        std::memcpy(&uid, qualifier_, sizeof uid);
        return value(deviceWithUID(uid));
    }

    OSStatus running(AudioObjectID device) {
        UInt32 count;
        {
            // The inner scope releases the lock before the value is copied out. IO may start or
            // stop right after, so the answer is a snapshot.
            std::lock_guard lock(gStateMutex);
            count = ioRunningCount(device);
        }
        // Reduces the count to a flag: 3 open starts still report 1.
        return value(UInt32{count != 0});
    }

private:
    UInt32 qualifierSize_;
    const void* qualifier_;
    UInt32 capacity_;
    UInt32* outSize_;
    void* out_;
};

// Only the one format is honoured: IO moves packed native 32-bit floats, one channel, 48 kHz.
bool isStreamFormat(const AudioStreamBasicDescription& f) {
    const auto& s = kStreamFormat;
    // mReserved is left out, so its content does not matter. The rate is compared exactly, which
    // works because 48000 has an exact Float64 form; a NaN fails.
    return f.mSampleRate == s.mSampleRate && f.mFormatID == s.mFormatID && f.mFormatFlags == s.mFormatFlags &&
           f.mBytesPerPacket == s.mBytesPerPacket && f.mFramesPerPacket == s.mFramesPerPacket &&
           f.mBytesPerFrame == s.mBytesPerFrame && f.mChannelsPerFrame == s.mChannelsPerFrame &&
           f.mBitsPerChannel == s.mBitsPerChannel;
}

}  // namespace

Boolean Trelisk_HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t,
                            const AudioObjectPropertyAddress* address) {
    Probe probe;
    // The order of the tests matters: the address is dereferenced only once it is known not to be
    // null.
    return isOwnDriver(driver) && address != nullptr &&
           describe(object, *address, probe) == kAudioHardwareNoError;
}

OSStatus Trelisk_IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                    const AudioObjectPropertyAddress* address, Boolean* outIsSettable) {
    // Once this passes, the address is non-null and the object has the selector, which the code
    // below relies on.
    if (!Trelisk_HasProperty(driver, object, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (outIsSettable == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    // The selector is enough: the check above already ties the rate to a device and the formats to
    // a stream. The list has to agree with the cases in Trelisk_SetPropertyData.
    const auto selector = address->mSelector;
    *outIsSettable = selector == kAudioDevicePropertyNominalSampleRate ||
                     selector == kAudioStreamPropertyPhysicalFormat ||
                     selector == kAudioStreamPropertyVirtualFormat;
    return kAudioHardwareNoError;
}

OSStatus Trelisk_GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                     const AudioObjectPropertyAddress* address, UInt32, const void*,
                                     UInt32* outDataSize) {
    if (!Trelisk_HasProperty(driver, object, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (outDataSize == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    SizeMeter meter;
    // The status can be dropped: Probe has just taken the same branch with success, and SizeMeter
    // itself never fails.
    describe(object, *address, meter);
    *outDataSize = meter.size;
    return kAudioHardwareNoError;
}

OSStatus Trelisk_GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                 const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                 const void* qualifier, UInt32 inDataSize, UInt32* outDataSize,
                                 void* outData) {
    if (!Trelisk_HasProperty(driver, object, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    if (outDataSize == nullptr || outData == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    Writer writer(qualifierSize, qualifier, inDataSize, outDataSize, outData);
    return describe(object, *address, writer);
}

// Only the rate and the formats are settable, and only to the values they already have.
OSStatus Trelisk_SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                 const AudioObjectPropertyAddress* address, UInt32, const void*,
                                 UInt32 inDataSize, const void* inData) {
    if (!Trelisk_HasProperty(driver, object, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    switch (address->mSelector) {
    case kAudioDevicePropertyNominalSampleRate: {
        Float64 rate;
        // The size must match exactly, unlike in a read, and is tested before the pointer: wrong
        // size with null data reports the size.
        if (inDataSize != sizeof rate) {
            return kAudioHardwareBadPropertySizeError;
        }
        if (inData == nullptr) {
            return kAudioHardwareIllegalOperationError;
        }
        std::memcpy(&rate, inData, sizeof rate);
        // Success changes nothing, as the rate is fixed. Setting 48000 succeeds and 44100 is
        // refused.
        return rate == kSampleRate ? kAudioHardwareNoError : kAudioDeviceUnsupportedFormatError;
    }
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: {
        AudioStreamBasicDescription format;
        if (inDataSize != sizeof format) {
            return kAudioHardwareBadPropertySizeError;
        }
        if (inData == nullptr) {
            return kAudioHardwareIllegalOperationError;
        }
        std::memcpy(&format, inData, sizeof format);
        return isStreamFormat(format) ? kAudioHardwareNoError : kAudioDeviceUnsupportedFormatError;
    }
    // The property exists but is read-only, such as a name or UID.
    default: return kAudioHardwareUnsupportedOperationError;
    }
}

}  // namespace trelisk
