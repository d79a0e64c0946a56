/*
 * Declares the property calls of the driver as free functions with a common opening: driver
 * reference, object, client process and property address. Reading runs in two steps when the
 * length is not known: GetPropertyDataSize tells the bytes needed, then GetPropertyData fills a
 * buffer of the caller's.
 */
#pragma once

#include "plugin/TreliskAudio/TreliskAudio.h"

// The properties of the five objects, as the server and its clients see them.
namespace trelisk {

Boolean Trelisk_HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                            const AudioObjectPropertyAddress* address);
OSStatus Trelisk_IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                    const AudioObjectPropertyAddress* address, Boolean* outIsSettable);
OSStatus Trelisk_GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                     const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                     const void* qualifier, UInt32* outDataSize);
// inDataSize is the room at outData in bytes and outDataSize receives the length of the answer.
// The qualifier is a second input for properties that need one, such as the CFStringRef with the
// UID when a UID is translated to a device.
OSStatus Trelisk_GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                 const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                 const void* qualifier, UInt32 inDataSize, UInt32* outDataSize,
                                 void* outData);
OSStatus Trelisk_SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t clientPID,
                                 const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                 const void* qualifier, UInt32 inDataSize, const void* inData);

}  // namespace trelisk
