/* The interface is plain C: a C caller translates a UID to a device through the table. */
#include "plugin/TreliskAudio/TreliskAudio.h"

AudioObjectID treliskDeviceForUIDFromC(AudioServerPlugInDriverRef driver, const char* uid) {
    AudioObjectPropertyAddress address = {kAudioPlugInPropertyTranslateUIDToDevice,
                                          kAudioObjectPropertyScopeGlobal,
                                          kAudioObjectPropertyElementMain};
    CFStringRef qualifier = CFStringCreateWithCString(NULL, uid, kCFStringEncodingUTF8);
    AudioObjectID device = kAudioObjectUnknown;
    UInt32 size = 0;
    OSStatus status = (*driver)->GetPropertyData(driver, kTreliskPlugIn, 0, &address, sizeof qualifier,
                                                 &qualifier, sizeof device, &size, &device);
    CFRelease(qualifier);
    return status == kAudioHardwareNoError && size == sizeof device ? device : kAudioObjectUnknown;
}
