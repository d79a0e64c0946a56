#pragma once

#include "plugin/TreliskAudio/TreliskAudio.h"

// The shared clock of both devices and the ring that loops the Feed back to the Microphone.
namespace trelisk {

// Sets the clock rate from the host time base and empties the ring.
void initializeClock();

OSStatus Trelisk_StartIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 clientID);
OSStatus Trelisk_StopIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 clientID);
OSStatus Trelisk_GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 clientID,
                                  Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
OSStatus Trelisk_WillDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 clientID,
                                   UInt32 operation, Boolean* outWillDo, Boolean* outWillDoInPlace);
OSStatus Trelisk_BeginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 clientID,
                                  UInt32 operation, UInt32 frameCount,
                                  const AudioServerPlugInIOCycleInfo* ioCycleInfo);
OSStatus Trelisk_DoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, AudioObjectID stream,
                               UInt32 clientID, UInt32 operation, UInt32 frameCount,
                               const AudioServerPlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer,
                               void* ioSecondaryBuffer);
OSStatus Trelisk_EndIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 clientID,
                                UInt32 operation, UInt32 frameCount,
                                const AudioServerPlugInIOCycleInfo* ioCycleInfo);

}  // namespace trelisk
