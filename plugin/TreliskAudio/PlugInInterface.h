/*
 * The interface between the audio server and a driver plug-in: the factory, the driver's table
 * of functions, objects and their property addresses, the status codes, and the IO cycle.
 * Selectors, classes and codes are four-character codes: the four letters, first letter in the
 * most significant byte.
 */
#ifndef TRELISK_AUDIO_PLUG_IN_INTERFACE_H
#define TRELISK_AUDIO_PLUG_IN_INTERFACE_H

#include <sys/types.h>

#include "plugin/TreliskAudio/CoreTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The UInt8 cast comes before the widening, so a char with its top bit set cannot sign-extend into
   the bytes above it. AUDIO_FOUR_CC('g', 'l', 'o', 'b') gives 0x676C6F62. The result is a constant
   expression, which is what lets the codes below serve as enumerators and case labels. */
#define AUDIO_FOUR_CC(a, b, c, d) \
    (((UInt32)(UInt8)(a) << 24) | ((UInt32)(UInt8)(b) << 16) | ((UInt32)(UInt8)(c) << 8) | (UInt32)(UInt8)(d))

/* ---- Interface identities ---- */

/* 443ABAB8-E7B3-491A-B985-BEB9187030DB: the type a factory is asked to create. */
#define kAudioServerPlugInTypeUUIDBytes                                                         \
    {{0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, \
      0xDB}}
/* EEA5773D-CC43-49F1-8E00-8F96E7D23B17: the driver interface. */
#define kAudioServerPlugInDriverInterfaceUUIDBytes                                              \
    {{0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, \
      0x17}}
/* 00000000-0000-0000-C000-000000000046: the base interface every interface extends. */
#define IUnknownUUIDBytes \
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}

/* ---- Status codes ---- */

enum {
    kAudioHardwareNoError = 0,
    /* Returned by the IO functions when the driver reference or the device id is not theirs. */
    kAudioHardwareBadObjectError = AUDIO_FOUR_CC('!', 'o', 'b', 'j'),
    /* Property requests also answer with this for an object id that does not exist, a null address
       or a foreign driver reference, since those checks share one path with the selector lookup. */
    kAudioHardwareUnknownPropertyError = AUDIO_FOUR_CC('w', 'h', 'o', '?'),
    /* A buffer too small to hold a value, a qualifier of the wrong size, or new data whose size is
       not exactly that of the property. */
    kAudioHardwareBadPropertySizeError = AUDIO_FOUR_CC('!', 's', 'i', 'z'),
    kAudioHardwareIllegalOperationError = AUDIO_FOUR_CC('n', 'o', 'p', 'e'),
    kAudioHardwareUnsupportedOperationError = AUDIO_FOUR_CC('u', 'n', 'o', 'p'),
    kAudioDeviceUnsupportedFormatError = AUDIO_FOUR_CC('!', 'd', 'a', 't'),
};
#define E_NOINTERFACE ((HRESULT)0x80000004)

/* ---- Objects and property addresses ---- */

typedef UInt32 AudioObjectID;
typedef UInt32 AudioClassID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

/* Names one property of an object. The driver looks the selector up first, lets the scope alter
   the answer for a device's stream list and default-device flag, and does not consult the element,
   so requests that differ in mElement alone get the same answer. */
typedef struct AudioObjectPropertyAddress {
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
} AudioObjectPropertyAddress;

enum {
    /* Doubles as "no object": it is the plug-in's owner and the result of a UID lookup that finds
       nothing. */
    kAudioObjectUnknown = 0,
    kAudioObjectPlugInObject = 1, /* a plug-in is always object 1 */
};

enum {
    /* Each object reports this as its base class and one of the three below as its class. */
    kAudioObjectClassID = AUDIO_FOUR_CC('a', 'o', 'b', 'j'),
    kAudioPlugInClassID = AUDIO_FOUR_CC('a', 'p', 'l', 'g'),
    kAudioDeviceClassID = AUDIO_FOUR_CC('a', 'd', 'e', 'v'),
    kAudioStreamClassID = AUDIO_FOUR_CC('a', 's', 't', 'r'),
};

enum {
    /* Global asks about the object as a whole; the other two ask about one direction. A device's
       stream is listed under global and under its own direction, and the opposite scope yields an
       empty list. */
    kAudioObjectPropertyScopeGlobal = AUDIO_FOUR_CC('g', 'l', 'o', 'b'),
    kAudioObjectPropertyScopeInput = AUDIO_FOUR_CC('i', 'n', 'p', 't'),
    kAudioObjectPropertyScopeOutput = AUDIO_FOUR_CC('o', 'u', 't', 'p'),
    kAudioObjectPropertyElementMain = 0,
};

/* Every object */
enum {
    kAudioObjectPropertyBaseClass = AUDIO_FOUR_CC('b', 'c', 'l', 's'),
    kAudioObjectPropertyClass = AUDIO_FOUR_CC('c', 'l', 'a', 's'),
    kAudioObjectPropertyOwner = AUDIO_FOUR_CC('s', 't', 'd', 'v'),
    kAudioObjectPropertyName = AUDIO_FOUR_CC('l', 'n', 'a', 'm'),
    kAudioObjectPropertyManufacturer = AUDIO_FOUR_CC('l', 'm', 'a', 'k'),
    kAudioObjectPropertyOwnedObjects = AUDIO_FOUR_CC('o', 'w', 'n', 'd'),
    kAudioObjectPropertyControlList = AUDIO_FOUR_CC('c', 't', 'r', 'l'),
};

/* The plug-in */
enum {
    kAudioPlugInPropertyDeviceList = AUDIO_FOUR_CC('d', 'e', 'v', '#'),
    kAudioPlugInPropertyBoxList = AUDIO_FOUR_CC('b', 'o', 'x', '#'),
    kAudioPlugInPropertyResourceBundle = AUDIO_FOUR_CC('r', 's', 'r', 'c'),
    /* qualifier: the device's UID as a CFStringRef; value: the device id, 0 for none */
    kAudioPlugInPropertyTranslateUIDToDevice = AUDIO_FOUR_CC('u', 'i', 'd', 'd'),
};

/* Devices */
enum {
    /* The trailing space is part of the code: 0x75696420, which differs from the plug-in's 'uidd'
       in the last byte alone. */
    kAudioDevicePropertyDeviceUID = AUDIO_FOUR_CC('u', 'i', 'd', ' '),
    kAudioDevicePropertyModelUID = AUDIO_FOUR_CC('m', 'u', 'i', 'd'),
    kAudioDevicePropertyTransportType = AUDIO_FOUR_CC('t', 'r', 'a', 'n'),
    kAudioDevicePropertyRelatedDevices = AUDIO_FOUR_CC('a', 'k', 'i', 'n'),
    kAudioDevicePropertyClockDomain = AUDIO_FOUR_CC('c', 'l', 'k', 'd'),
    kAudioDevicePropertyDeviceIsAlive = AUDIO_FOUR_CC('l', 'i', 'v', 'n'),
    /* The one device property here whose answer changes while the driver runs; it is read from the
       start and stop counts. */
    kAudioDevicePropertyDeviceIsRunning = AUDIO_FOUR_CC('g', 'o', 'i', 'n'),
    kAudioDevicePropertyDeviceCanBeDefaultDevice = AUDIO_FOUR_CC('d', 'f', 'l', 't'),
    kAudioDevicePropertyDeviceCanBeDefaultSystemDevice = AUDIO_FOUR_CC('s', 'f', 'l', 't'),
    /* Same code as kAudioStreamPropertyLatency below, so the object asked tells the two apart.
       Both in one switch would be duplicate case labels; devices and streams therefore need
       separate switches. */
    kAudioDevicePropertyLatency = AUDIO_FOUR_CC('l', 't', 'n', 'c'),
    kAudioDevicePropertySafetyOffset = AUDIO_FOUR_CC('s', 'a', 'f', 't'),
    kAudioDevicePropertyStreams = AUDIO_FOUR_CC('s', 't', 'm', '#'),
    kAudioDevicePropertyNominalSampleRate = AUDIO_FOUR_CC('n', 's', 'r', 't'),
    kAudioDevicePropertyAvailableNominalSampleRates = AUDIO_FOUR_CC('n', 's', 'r', '#'),
    /* In frames; it has to match the spacing of the sample times that GetZeroTimeStamp reports. */
    kAudioDevicePropertyZeroTimeStampPeriod = AUDIO_FOUR_CC('r', 'i', 'n', 'g'),
    /* Two UInt32 channel numbers, left then right, counted from 1. */
    kAudioDevicePropertyPreferredChannelsForStereo = AUDIO_FOUR_CC('d', 'c', 'h', '2'),
    kAudioDevicePropertyIsHidden = AUDIO_FOUR_CC('h', 'i', 'd', 'n'),
};

enum { kAudioDeviceTransportTypeVirtual = AUDIO_FOUR_CC('v', 'i', 'r', 't') };

/* Streams */
enum {
    kAudioStreamPropertyIsActive = AUDIO_FOUR_CC('s', 'a', 'c', 't'),
    kAudioStreamPropertyDirection = AUDIO_FOUR_CC('s', 'd', 'i', 'r'), /* 1 input, 0 output */
    kAudioStreamPropertyTerminalType = AUDIO_FOUR_CC('t', 'e', 'r', 'm'),
    kAudioStreamPropertyStartingChannel = AUDIO_FOUR_CC('s', 'c', 'h', 'n'),
    kAudioStreamPropertyLatency = AUDIO_FOUR_CC('l', 't', 'n', 'c'),
    kAudioStreamPropertyVirtualFormat = AUDIO_FOUR_CC('s', 'f', 'm', 't'),
    kAudioStreamPropertyPhysicalFormat = AUDIO_FOUR_CC('p', 'f', 't', ' '),
    kAudioStreamPropertyAvailableVirtualFormats = AUDIO_FOUR_CC('s', 'f', 'm', 'a'),
    kAudioStreamPropertyAvailablePhysicalFormats = AUDIO_FOUR_CC('p', 'f', 't', 'a'),
};

enum {
    kAudioStreamTerminalTypeMicrophone = AUDIO_FOUR_CC('m', 'i', 'c', 'r'),
    kAudioStreamTerminalTypeSpeaker = AUDIO_FOUR_CC('s', 'p', 'k', 'r'),
};

/* ---- Values ---- */

typedef struct AudioValueRange {
    /* Both ends are inclusive, so 48000 to 48000 stands for the single rate 48000. */
    Float64 mMinimum;
    Float64 mMaximum;
} AudioValueRange;

typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;

enum { kAudioFormatLinearPCM = AUDIO_FOUR_CC('l', 'p', 'c', 'm') };

enum {
    /* Independent bits to be combined with OR. Packed float is bit 0 plus bit 3, value 9; leaving
       the big-endian bit clear means little-endian samples. */
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
};

/* Describes a sample format, and crosses the interface as raw bytes, so field order and sizes must
   stay as they are. For mono 32-bit float PCM: 32 bits ÷ 8 × 1 channel = 4 bytes per frame, and
   with one frame per packet also 4 bytes per packet. */
typedef struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
} AudioStreamBasicDescription;

/* 40 bytes of format followed by a 16-byte rate range, 56 in all, the size asserted in
   DriverState.cpp. */
typedef struct AudioStreamRangedDescription {
    AudioStreamBasicDescription mFormat;
    AudioValueRange mSampleRateRange;
} AudioStreamRangedDescription;

/* ---- IO ---- */

/* A point on a device's timeline: the sample time and the host time it corresponds to. */
typedef struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
} AudioTimeStamp;

/* What the server knows of one IO cycle: the input is read at mInputTime, the output written
 * at mOutputTime. */
typedef struct AudioServerPlugInIOCycleInfo {
    UInt64 mIOCycleCounter;
    AudioTimeStamp mCurrentTime;
    /* Becomes the Microphone's read position in the ring. */
    AudioTimeStamp mInputTime;
    /* Becomes the Feed's write position. A sample written at output time T is read back by the
       cycle whose input range covers T. */
    AudioTimeStamp mOutputTime;
} AudioServerPlugInIOCycleInfo;

enum {
    /* Fills the main buffer with input samples; the Microphone takes part in this operation and
       not in the next. */
    kAudioServerPlugInIOOperationReadInput = AUDIO_FOUR_CC('r', 'e', 'a', 'd'),
    kAudioServerPlugInIOOperationWriteMix = AUDIO_FOUR_CC('r', 'i', 't', 'e'),
};

typedef struct AudioServerPlugInClientInfo {
    UInt32 mClientID;
    pid_t mProcessID;
    Boolean mIsNativeEndian;
    CFStringRef mBundleID;
} AudioServerPlugInClientInfo;

/* ---- The driver ---- */

/* The server's side, handed to the driver at initialisation. */
typedef struct AudioServerPlugInHostInterface AudioServerPlugInHostInterface;
typedef const AudioServerPlugInHostInterface* AudioServerPlugInHostRef;

typedef struct AudioServerPlugInDriverInterface AudioServerPlugInDriverInterface;
/* A driver is referred to by the address of its pointer to its table. */
typedef const AudioServerPlugInDriverInterface* const* AudioServerPlugInDriverRef;

/* Calls go through the position of a pointer in this table, so the order of the members is part of
   the binary contract: moving, inserting or dropping one makes the server call the wrong function.
   The first four members follow the base interface's layout, which lets a reference be used as
   that base. */
struct AudioServerPlugInDriverInterface {
    void* _reserved;
    /* A successful COM query also adds a reference, which the caller later gives back with
       Release. */
    HRESULT (*QueryInterface)(AudioServerPlugInDriverRef inDriver, REFIID inUUID,
                              AudioServerPlugInDriverRef* outInterface);
    ULONG (*AddRef)(AudioServerPlugInDriverRef inDriver);
    ULONG (*Release)(AudioServerPlugInDriverRef inDriver);
    OSStatus (*Initialize)(AudioServerPlugInDriverRef inDriver, AudioServerPlugInHostRef inHost);
    OSStatus (*CreateDevice)(AudioServerPlugInDriverRef inDriver, CFDictionaryRef inDescription,
                             const AudioServerPlugInClientInfo* inClientInfo,
                             AudioObjectID* outDeviceObjectID);
    OSStatus (*DestroyDevice)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID);
    OSStatus (*AddDeviceClient)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                const AudioServerPlugInClientInfo* inClientInfo);
    OSStatus (*RemoveDeviceClient)(AudioServerPlugInDriverRef inDriver,
                                   AudioObjectID inDeviceObjectID,
                                   const AudioServerPlugInClientInfo* inClientInfo);
    OSStatus (*PerformDeviceConfigurationChange)(AudioServerPlugInDriverRef inDriver,
                                                 AudioObjectID inDeviceObjectID,
                                                 UInt64 inChangeAction, void* inChangeInfo);
    OSStatus (*AbortDeviceConfigurationChange)(AudioServerPlugInDriverRef inDriver,
                                               AudioObjectID inDeviceObjectID,
                                               UInt64 inChangeAction, void* inChangeInfo);
    Boolean (*HasProperty)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                           pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress);
    OSStatus (*IsPropertySettable)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                   pid_t inClientProcessID,
                                   const AudioObjectPropertyAddress* inAddress,
                                   Boolean* outIsSettable);
    /* Gives the full size, which the caller uses to allocate the buffer for GetPropertyData. The
       qualifier is passed here too because for some properties the size may depend on it. */
    OSStatus (*GetPropertyDataSize)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                    pid_t inClientProcessID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData,
                                    UInt32* outDataSize);
    /* inDataSize is the capacity of outData; outDataSize receives the bytes actually written,
       which may be fewer. */
    OSStatus (*GetPropertyData)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress,
                                UInt32 inQualifierDataSize, const void* inQualifierData,
                                UInt32 inDataSize, UInt32* outDataSize, void* outData);
    OSStatus (*SetPropertyData)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress,
                                UInt32 inQualifierDataSize, const void* inQualifierData,
                                UInt32 inDataSize, const void* inData);
    /* Starts nest: the driver counts them per device, whatever the client, and the device counts
       as running until each has its stop. */
    OSStatus (*StartIO)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                        UInt32 inClientID);
    OSStatus (*StopIO)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                       UInt32 inClientID);
    /* The newest zero time stamp: a sample time and the host time at which it occurred. */
    OSStatus (*GetZeroTimeStamp)(AudioServerPlugInDriverRef inDriver,
                                 AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                 Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    /* outWillDo decides whether the other three IO calls come for this operation; in place means
       the main buffer alone is used and the secondary one is left out. */
    OSStatus (*WillDoIOOperation)(AudioServerPlugInDriverRef inDriver,
                                  AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                  UInt32 inOperationID, Boolean* outWillDo,
                                  Boolean* outWillDoInPlace);
    OSStatus (*BeginIOOperation)(AudioServerPlugInDriverRef inDriver,
                                 AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                 UInt32 inOperationID, UInt32 inIOBufferFrameSize,
                                 const AudioServerPlugInIOCycleInfo* inIOCycleInfo);
    /* ioMainBuffer carries data in either direction: samples to take for WriteMix, space to fill
       for ReadInput. It holds inIOBufferFrameSize frames. */
    OSStatus (*DoIOOperation)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                              AudioObjectID inStreamObjectID, UInt32 inClientID,
                              UInt32 inOperationID, UInt32 inIOBufferFrameSize,
                              const AudioServerPlugInIOCycleInfo* inIOCycleInfo,
                              void* ioMainBuffer, void* ioSecondaryBuffer);
    OSStatus (*EndIOOperation)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                               UInt32 inClientID, UInt32 inOperationID, UInt32 inIOBufferFrameSize,
                               const AudioServerPlugInIOCycleInfo* inIOCycleInfo);
};

/* A plug-in's factory: the driver for the requested type, or NULL for any other type. Which
 * function serves as factory is named in the bundle's manifest. */
typedef AudioServerPlugInDriverRef (*AudioServerPlugInFactory)(CFAllocatorRef inAllocator,
                                                               CFUUIDRef inRequestedTypeUUID);

#ifdef __cplusplus
}
#endif

#endif
