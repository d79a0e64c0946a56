/*
 * Tests the part of the driver interface that deals with identity and lifetime: interface queries,
 * reference counting, device creation, clients and configuration changes. Each test gets a new
 * PlugInHost, which holds one reference from its own query, and calls the raw table through it.
 * Most calls are repeated with a foreign reference, which leads to the same functions but is not
 * the driver, to show which of them check it.
 */
#include <gtest/gtest.h>

#include "plugin/TreliskAudio/tests/PlugInHost.h"

namespace trelisk::testing {
namespace {

class TreliskDriver : public ::testing::Test {
protected:
    // Declared before the members below because they are initialised from it, in order of
    // declaration.
    PlugInHost host;
    const AudioServerPlugInDriverInterface& api = host.api();
    AudioServerPlugInDriverRef driver = host.driver();
    // Another driver's reference: a different address leading to the same table.
    const AudioServerPlugInDriverInterface* otherTable = &host.api();
    AudioServerPlugInDriverRef foreign = &otherTable;

    // The count seen through one more reference, which is given back.
    ULONG referenceCount() {
        // AddRef returns the count including the new reference, so one less is the count before
        // the call.
        const ULONG count = api.AddRef(driver) - 1;
        api.Release(driver);
        return count;
    }
};

TEST_F(TreliskDriver, QueryInterfaceAddsAReferenceOnlyForTheTwoKnownInterfaces) {
    struct Case {
        const char* name;
        CFUUIDBytes uuid;
        HRESULT status;
    };
    // The plug-in type is what the factory accepts, yet it is no interface and is refused here
    // like an unknown UUID.
    const Case cases[] = {
        {"driver interface", kAudioServerPlugInDriverInterfaceUUIDBytes, 0},
        {"IUnknown", IUnknownUUIDBytes, 0},
        {"server plug-in type", kAudioServerPlugInTypeUUIDBytes, E_NOINTERFACE},
        {"zero", {}, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ULONG before = referenceCount();
        int sentinel = 0;
        // An address that is neither null nor the driver, so a refused query that cleared or set
        // the out pointer would be noticed.
        AudioServerPlugInDriverRef out = reinterpret_cast<AudioServerPlugInDriverRef>(&sentinel);
        EXPECT_EQ(api.QueryInterface(driver, c.uuid, &out), c.status);
        if (c.status == 0) {
            EXPECT_EQ(out, driver);
            EXPECT_EQ(referenceCount(), before + 1);
            // Gives back the reference the query added, so that each case starts from the same
            // count.
            api.Release(driver);
        } else {
            EXPECT_EQ(out, reinterpret_cast<AudioServerPlugInDriverRef>(&sentinel));
            EXPECT_EQ(referenceCount(), before);
        }
    }
}

TEST_F(TreliskDriver, QueryInterfaceRefusesAForeignDriverOrAMissingOutPointer) {
    const ULONG before = referenceCount();
    AudioServerPlugInDriverRef out = nullptr;
    EXPECT_EQ(api.QueryInterface(foreign, kAudioServerPlugInDriverInterfaceUUIDBytes, &out),
              kAudioHardwareBadObjectError);
    EXPECT_EQ(out, nullptr);
    // A missing out pointer gets the same error as a foreign driver, and no reference is counted
    // for it.
    EXPECT_EQ(api.QueryInterface(driver, kAudioServerPlugInDriverInterfaceUUIDBytes, nullptr),
              kAudioHardwareBadObjectError);
    EXPECT_EQ(referenceCount(), before);
}

TEST_F(TreliskDriver, ReferenceCountNeverGoesBelowZero) {
    // The host holds the one reference of its interface query.
    EXPECT_EQ(api.AddRef(driver), 2u);
    EXPECT_EQ(api.Release(driver), 1u);
    EXPECT_EQ(api.Release(driver), 0u);
    // The count is unsigned, so one step below zero would wrap to a huge number; a further release
    // stays at 0.
    EXPECT_EQ(api.Release(driver), 0u);
    // Rising from 0 to 1 proves that the extra release left no debt. It also restores the
    // reference that the host's destructor releases.
    EXPECT_EQ(api.AddRef(driver), 1u);
}

TEST_F(TreliskDriver, ForeignDriverReferenceChangesNothing) {
    // AddRef and Release return a count and have no way to report an error, so a foreign reference
    // gets 0 while the real count stays at 1.
    EXPECT_EQ(api.AddRef(foreign), 0u);
    EXPECT_EQ(api.Release(foreign), 0u);
    EXPECT_EQ(referenceCount(), 1u);
    EXPECT_EQ(api.Initialize(foreign, nullptr), kAudioHardwareBadObjectError);
}

TEST_F(TreliskDriver, DevicesAreNeitherCreatedNorDestroyed) {
    AudioObjectID made = 99;
    // The answer is the same for both references: the operation is unsupported whoever asks, so no
    // bad-object error appears.
    for (auto ref : {driver, foreign}) {
        EXPECT_EQ(api.CreateDevice(ref, nullptr, nullptr, &made), kAudioHardwareUnsupportedOperationError);
        EXPECT_EQ(api.DestroyDevice(ref, kTreliskFeedDevice), kAudioHardwareUnsupportedOperationError);
    }
    // The out parameter keeps its preset value, as no device was made.
    EXPECT_EQ(made, 99u);
}

TEST_F(TreliskDriver, ClientsAreAcceptedOnlyByTheTwoDevices) {
    const AudioServerPlugInClientInfo client{kClient, 1234, true, nullptr};
    // Covers the five objects and one ID on either side of them; the plug-in object and the
    // streams are refused too.
    for (AudioObjectID object : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(object);
        const OSStatus expected = object == kTreliskMicrophoneDevice || object == kTreliskFeedDevice
                                      ? kAudioHardwareNoError
                                      : kAudioHardwareBadObjectError;
        EXPECT_EQ(api.AddDeviceClient(driver, object, &client), expected);
        EXPECT_EQ(api.RemoveDeviceClient(driver, object, &client), expected);
    }
    EXPECT_EQ(api.AddDeviceClient(foreign, kTreliskMicrophoneDevice, &client), kAudioHardwareBadObjectError);
    EXPECT_EQ(api.RemoveDeviceClient(foreign, kTreliskMicrophoneDevice, &client),
              kAudioHardwareBadObjectError);
}

TEST_F(TreliskDriver, ConfigurationChangesAreAcceptedWhateverTheArguments) {
    // The device 42 does not exist and one reference is foreign, yet both calls return success.
    for (auto ref : {driver, foreign}) {
        EXPECT_EQ(api.PerformDeviceConfigurationChange(ref, 42, 7, nullptr), 0);
        EXPECT_EQ(api.AbortDeviceConfigurationChange(ref, 42, 7, nullptr), 0);
    }
}

}  // namespace
}  // namespace trelisk::testing
