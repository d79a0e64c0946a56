/*
 * TreliskAudio: a hidden output device "Ostrel Feed" looped back to the input device
 * "Ostrel Microphone", 48 kHz mono float. The bundle exports only the factory.
 */
#ifndef TRELISK_AUDIO_H
#define TRELISK_AUDIO_H

#include "plugin/TreliskAudio/PlugInInterface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The fixed set of objects. */
enum {
    kTreliskPlugIn = kAudioObjectPlugInObject,
    kTreliskMicrophoneDevice = 2,
    kTreliskMicrophoneStream = 3,
    kTreliskFeedDevice = 4,
    kTreliskFeedStream = 5,
};

#define kTreliskMicrophoneUID "TreliskMicrophone_UID"
#define kTreliskFeedUID "TreliskFeed_UID"
#define kTreliskModelUID "TreliskAudio_ModelUID"

/* The one symbol the bundle exports. */
__attribute__((visibility("default"))) AudioServerPlugInDriverRef TreliskAudio_Create(
    CFAllocatorRef allocator, CFUUIDRef requestedTypeUUID);

#ifdef __cplusplus
}
#endif

#endif
