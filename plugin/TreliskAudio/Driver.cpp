// The factory and the driver's table: identity, reference counting, initialisation, and the
// device operations that a fixed set of objects refuses or ignores.
#include "plugin/TreliskAudio/DriverState.h"
#include "plugin/TreliskAudio/IO.h"
#include "plugin/TreliskAudio/Properties.h"

namespace trelisk {
namespace {

constexpr CFUUIDBytes kPlugInType = kAudioServerPlugInTypeUUIDBytes;
constexpr CFUUIDBytes kDriverInterface = kAudioServerPlugInDriverInterfaceUUIDBytes;
constexpr CFUUIDBytes kIUnknown = IUnknownUUIDBytes;

// Both known interfaces are this driver's table: the base interface is its first part.
HRESULT Trelisk_QueryInterface(AudioServerPlugInDriverRef driver, REFIID uuid,
                               AudioServerPlugInDriverRef* out) {
    if (!isOwnDriver(driver) || out == nullptr) {
        return kAudioHardwareBadObjectError;
    }
    if (!CFUUIDBytesEqual(uuid, kIUnknown) && !CFUUIDBytesEqual(uuid, kDriverInterface)) {
        return E_NOINTERFACE;
    }
    {
        std::lock_guard lock(gStateMutex);
        ++gRefCount;
    }
    *out = &gInterfacePtr;
    return kAudioHardwareNoError;
}

// The count only counts: the objects live as long as the library is loaded.
ULONG Trelisk_AddRef(AudioServerPlugInDriverRef driver) {
    if (!isOwnDriver(driver)) {
        return 0;
    }
    std::lock_guard lock(gStateMutex);
    return ++gRefCount;
}

ULONG Trelisk_Release(AudioServerPlugInDriverRef driver) {
    if (!isOwnDriver(driver)) {
        return 0;
    }
    std::lock_guard lock(gStateMutex);
    if (gRefCount > 0) {
        --gRefCount;
    }
    return gRefCount;
}

OSStatus Trelisk_Initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host) {
    if (!isOwnDriver(driver)) {
        return kAudioHardwareBadObjectError;
    }
    gHost = host;
    initializeClock();
    return kAudioHardwareNoError;
}

OSStatus Trelisk_CreateDevice(AudioServerPlugInDriverRef, CFDictionaryRef, const AudioServerPlugInClientInfo*,
                              AudioObjectID*) {
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus Trelisk_DestroyDevice(AudioServerPlugInDriverRef, AudioObjectID) {
    return kAudioHardwareUnsupportedOperationError;
}

// No client list is kept: every client of a device hears the same ring.
OSStatus Trelisk_AddDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                 const AudioServerPlugInClientInfo*) {
    return isOwnDriver(driver) && isDevice(device) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

OSStatus Trelisk_RemoveDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                    const AudioServerPlugInClientInfo*) {
    return isOwnDriver(driver) && isDevice(device) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

// The driver never asks for a configuration change, so there is none to perform or abort.
OSStatus Trelisk_PerformDeviceConfigurationChange(AudioServerPlugInDriverRef, AudioObjectID, UInt64, void*) {
    return kAudioHardwareNoError;
}

OSStatus Trelisk_AbortDeviceConfigurationChange(AudioServerPlugInDriverRef, AudioObjectID, UInt64, void*) {
    return kAudioHardwareNoError;
}

constexpr AudioServerPlugInDriverInterface gInterface = {
    nullptr,
    Trelisk_QueryInterface,
    Trelisk_AddRef,
    Trelisk_Release,
    Trelisk_Initialize,
    Trelisk_CreateDevice,
    Trelisk_DestroyDevice,
    Trelisk_AddDeviceClient,
    Trelisk_RemoveDeviceClient,
    Trelisk_PerformDeviceConfigurationChange,
    Trelisk_AbortDeviceConfigurationChange,
    Trelisk_HasProperty,
    Trelisk_IsPropertySettable,
    Trelisk_GetPropertyDataSize,
    Trelisk_GetPropertyData,
    Trelisk_SetPropertyData,
    Trelisk_StartIO,
    Trelisk_StopIO,
    Trelisk_GetZeroTimeStamp,
    Trelisk_WillDoIOOperation,
    Trelisk_BeginIOOperation,
    Trelisk_DoIOOperation,
    Trelisk_EndIOOperation,
};

}  // namespace

constinit const AudioServerPlugInDriverInterface* const gInterfacePtr = &gInterface;

}  // namespace trelisk

// Takes no reference: the server adds its own through QueryInterface.
AudioServerPlugInDriverRef TreliskAudio_Create(CFAllocatorRef, CFUUIDRef requestedTypeUUID) {
    if (requestedTypeUUID == nullptr || !CFUUIDBytesEqual(*requestedTypeUUID, trelisk::kPlugInType)) {
        return nullptr;
    }
    return &trelisk::gInterfacePtr;
}
