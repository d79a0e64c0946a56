#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <variant>

#include "plugin/TreliskAudio/tests/PlugInHost.h"

namespace trelisk::testing {
namespace {

constexpr auto kGlobal = kAudioObjectPropertyScopeGlobal;
constexpr auto kInput = kAudioObjectPropertyScopeInput;
constexpr auto kOutput = kAudioObjectPropertyScopeOutput;

using StereoPair = std::array<UInt32, 2>;
struct EmptyList {};
struct IdList {
    std::vector<AudioObjectID> ids;
};
using Expected = std::variant<UInt32, Float64, std::string, EmptyList, IdList, AudioValueRange, StereoPair,
                              AudioStreamBasicDescription, AudioStreamRangedDescription>;

struct Case {
    AudioObjectID object;
    AudioObjectPropertySelector selector;
    Expected value;
};

constexpr AudioStreamBasicDescription kFormat{
    48000.0, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 4, 1, 4, 1, 32, 0};
constexpr AudioValueRange kRates{48000.0, 48000.0};
constexpr AudioStreamRangedDescription kRangedFormat{kFormat, kRates};

std::vector<Case> plugInTable() {
    return {
        {1, kAudioObjectPropertyBaseClass, UInt32{kAudioObjectClassID}},
        {1, kAudioObjectPropertyClass, UInt32{kAudioPlugInClassID}},
        {1, kAudioObjectPropertyOwner, UInt32{kAudioObjectUnknown}},
        {1, kAudioObjectPropertyManufacturer, std::string("Ostrel")},
        {1, kAudioObjectPropertyOwnedObjects, IdList{{2, 4}}},
        {1, kAudioPlugInPropertyDeviceList, IdList{{2, 4}}},
        {1, kAudioPlugInPropertyBoxList, EmptyList{}},
        {1, kAudioPlugInPropertyResourceBundle, std::string("")},
        // 'uidd' needs a qualifier: tested on its own.
    };
}

std::vector<Case> deviceTable(AudioObjectID device) {
    const bool mic = device == 2;
    return {
        {device, kAudioObjectPropertyBaseClass, UInt32{kAudioObjectClassID}},
        {device, kAudioObjectPropertyClass, UInt32{kAudioDeviceClassID}},
        {device, kAudioObjectPropertyOwner, UInt32{1}},
        {device, kAudioObjectPropertyName, std::string(mic ? "Ostrel Microphone" : "Ostrel Feed")},
        {device, kAudioObjectPropertyManufacturer, std::string("Ostrel")},
        {device, kAudioObjectPropertyOwnedObjects, UInt32{mic ? 3u : 5u}},
        {device, kAudioObjectPropertyControlList, EmptyList{}},
        {device, kAudioDevicePropertyDeviceUID,
         std::string(mic ? "TreliskMicrophone_UID" : "TreliskFeed_UID")},
        {device, kAudioDevicePropertyModelUID, std::string("TreliskAudio_ModelUID")},
        {device, kAudioDevicePropertyTransportType, UInt32{kAudioDeviceTransportTypeVirtual}},
        {device, kAudioDevicePropertyRelatedDevices, UInt32{device}},
        {device, kAudioDevicePropertyClockDomain, UInt32{0x5452454C}},  // 'TREL'
        {device, kAudioDevicePropertyDeviceIsAlive, UInt32{1}},
        {device, kAudioDevicePropertyDeviceIsRunning, UInt32{0}},
        {device, kAudioDevicePropertyDeviceCanBeDefaultDevice, UInt32{0}},  // global scope
        {device, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, UInt32{0}},
        {device, kAudioDevicePropertyLatency, UInt32{0}},
        {device, kAudioDevicePropertySafetyOffset, UInt32{0}},
        {device, kAudioDevicePropertyStreams, UInt32{mic ? 3u : 5u}},  // global scope
        {device, kAudioDevicePropertyNominalSampleRate, Float64{48000.0}},
        {device, kAudioDevicePropertyAvailableNominalSampleRates, kRates},
        {device, kAudioDevicePropertyZeroTimeStampPeriod, UInt32{16384}},
        {device, kAudioDevicePropertyPreferredChannelsForStereo, StereoPair{1, 1}},
        {device, kAudioDevicePropertyIsHidden, UInt32{mic ? 0u : 1u}},
    };
}

std::vector<Case> streamTable(AudioObjectID stream) {
    const bool input = stream == 3;
    return {
        {stream, kAudioObjectPropertyBaseClass, UInt32{kAudioObjectClassID}},
        {stream, kAudioObjectPropertyClass, UInt32{kAudioStreamClassID}},
        {stream, kAudioObjectPropertyOwner, UInt32{input ? 2u : 4u}},
        {stream, kAudioObjectPropertyName, std::string(input ? "Ostrel Microphone" : "Ostrel Feed")},
        {stream, kAudioObjectPropertyOwnedObjects, EmptyList{}},
        {stream, kAudioStreamPropertyIsActive, UInt32{1}},
        {stream, kAudioStreamPropertyDirection, UInt32{input ? 1u : 0u}},
        {stream, kAudioStreamPropertyTerminalType,
         UInt32{input ? UInt32{kAudioStreamTerminalTypeMicrophone}
                      : UInt32{kAudioStreamTerminalTypeSpeaker}}},
        {stream, kAudioStreamPropertyStartingChannel, UInt32{1}},
        {stream, kAudioStreamPropertyLatency, UInt32{0}},
        {stream, kAudioStreamPropertyVirtualFormat, kFormat},
        {stream, kAudioStreamPropertyPhysicalFormat, kFormat},
        {stream, kAudioStreamPropertyAvailableVirtualFormats, kRangedFormat},
        {stream, kAudioStreamPropertyAvailablePhysicalFormats, kRangedFormat},
    };
}

std::vector<Case> allCases() {
    std::vector<Case> all = plugInTable();
    for (AudioObjectID device : {2u, 4u}) {
        auto t = deviceTable(device);
        all.insert(all.end(), t.begin(), t.end());
    }
    for (AudioObjectID stream : {3u, 5u}) {
        auto t = streamTable(stream);
        all.insert(all.end(), t.begin(), t.end());
    }
    return all;
}

template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class TreliskProperties : public ::testing::Test {
protected:
    PlugInHost host;

    // Checks the size request and the value of one case.
    void expectValue(const Case& c) {
        const auto address = PlugInHost::address(c.selector);
        std::visit(
            [&](const auto& expected) {
                using T = std::decay_t<decltype(expected)>;
                const auto sized = host.size(c.object, address);
                ASSERT_EQ(sized.status, 0);
                if constexpr (std::is_same_v<T, std::string>) {
                    EXPECT_EQ(sized.size, sizeof(CFStringRef));
                    EXPECT_EQ(host.string(c.object, c.selector), expected);
                } else if constexpr (std::is_same_v<T, EmptyList>) {
                    EXPECT_EQ(sized.size, 0u);
                    AudioObjectID buffer[4] = {};
                    const auto reply = host.get(c.object, address, buffer, sizeof buffer);
                    EXPECT_EQ(reply.status, 0);
                    EXPECT_EQ(reply.size, 0u);
                } else if constexpr (std::is_same_v<T, IdList>) {
                    EXPECT_EQ(sized.size, expected.ids.size() * sizeof(AudioObjectID));
                    EXPECT_EQ(host.ids(c.object, c.selector), expected.ids);
                } else {
                    EXPECT_EQ(sized.size, sizeof(T));
                    EXPECT_TRUE(sameBytes(host.value<T>(c.object, c.selector), expected));
                }
            },
            c.value);
    }
};

TEST_F(TreliskProperties, EveryObjectAnswersExactlyItsTable) {
    std::set<AudioObjectPropertySelector> everySelector{kAudioPlugInPropertyTranslateUIDToDevice,
                                                        AUDIO_FOUR_CC('g', 'o', 'n', 'e'),
                                                        AUDIO_FOUR_CC('x', 'x', 'x', 'x')};
    std::map<AudioObjectID, std::set<AudioObjectPropertySelector>> tables;
    for (const auto& c : allCases()) {
        everySelector.insert(c.selector);
        tables[c.object].insert(c.selector);
    }
    tables[1].insert(kAudioPlugInPropertyTranslateUIDToDevice);
    ASSERT_EQ(tables[1].size(), 9u);
    ASSERT_EQ(tables[2].size(), 24u);
    ASSERT_EQ(tables[3].size(), 14u);
    for (AudioObjectID object : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu}) {
        for (auto selector : everySelector) {
            SCOPED_TRACE(std::to_string(object) + " " + fourCC(selector));
            const bool listed = tables[object].contains(selector);
            EXPECT_EQ(host.has(object, selector), listed);
            if (!listed) {
                UInt32 data[16];
                const auto address = PlugInHost::address(selector);
                EXPECT_EQ(host.size(object, address).status, kAudioHardwareUnknownPropertyError);
                EXPECT_EQ(host.get(object, address, data, sizeof data).status,
                          kAudioHardwareUnknownPropertyError);
                EXPECT_EQ(host.set(object, selector, data), kAudioHardwareUnknownPropertyError);
                Boolean settable = true;
                EXPECT_EQ(host.api().IsPropertySettable(host.driver(), object, 0, &address, &settable),
                          kAudioHardwareUnknownPropertyError);
            }
        }
    }
}

TEST_F(TreliskProperties, EveryValueOfTheTables) {
    for (const auto& c : allCases()) {
        SCOPED_TRACE(std::to_string(c.object) + " " + fourCC(c.selector));
        expectValue(c);
    }
}

TEST_F(TreliskProperties, ForeignDriverOrMissingAddressIsAnUnknownProperty) {
    const AudioServerPlugInDriverInterface* otherTable = &host.api();
    const AudioServerPlugInDriverRef foreign = &otherTable;
    const auto& api = host.api();
    const auto address = PlugInHost::address(kAudioObjectPropertyManufacturer);
    UInt32 size = 0;
    CFStringRef text = nullptr;
    Boolean settable = true;
    for (auto [ref, a] : {std::pair{foreign, &address},
                          std::pair{host.driver(), (const AudioObjectPropertyAddress*)nullptr}}) {
        EXPECT_FALSE(api.HasProperty(ref, 1, 0, a));
        EXPECT_EQ(api.IsPropertySettable(ref, 1, 0, a, &settable), kAudioHardwareUnknownPropertyError);
        EXPECT_EQ(api.GetPropertyDataSize(ref, 1, 0, a, 0, nullptr, &size),
                  kAudioHardwareUnknownPropertyError);
        EXPECT_EQ(api.GetPropertyData(ref, 1, 0, a, 0, nullptr, sizeof text, &size, &text),
                  kAudioHardwareUnknownPropertyError);
        EXPECT_EQ(api.SetPropertyData(ref, 1, 0, a, 0, nullptr, sizeof text, &text),
                  kAudioHardwareUnknownPropertyError);
    }
    EXPECT_EQ(text, nullptr);
}

TEST_F(TreliskProperties, DeviceListFillsOnlyTheRoomGiven) {
    EXPECT_EQ(host.ids(1, kAudioPlugInPropertyDeviceList, kGlobal, 4), (std::vector<AudioObjectID>{2}));
    EXPECT_EQ(host.ids(1, kAudioPlugInPropertyDeviceList, kGlobal, 7), (std::vector<AudioObjectID>{2}));
    EXPECT_EQ(host.ids(1, kAudioPlugInPropertyDeviceList, kGlobal, 0), (std::vector<AudioObjectID>{}));
    EXPECT_EQ(host.ids(1, kAudioObjectPropertyOwnedObjects, kGlobal, 3), (std::vector<AudioObjectID>{}));
    EXPECT_EQ(host.ids(1, kAudioObjectPropertyOwnedObjects, kGlobal, 8), (std::vector<AudioObjectID>{2, 4}));
}

TEST_F(TreliskProperties, FixedSizeValueRefusesASmallerBuffer) {
    struct Case {
        AudioObjectID object;
        AudioObjectPropertySelector selector;
        UInt32 capacity;
    };
    const Case cases[] = {
        {1, kAudioObjectPropertyClass, 3},
        {2, kAudioDevicePropertyNominalSampleRate, 4},
        {2, kAudioDevicePropertyDeviceUID, 4},  // a string is handed over only when it fits
        {4, kAudioDevicePropertyDeviceIsRunning, 0},
        {3, kAudioStreamPropertyVirtualFormat, 39},
        {5, kAudioStreamPropertyAvailablePhysicalFormats, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.object) + " " + fourCC(c.selector));
        std::array<std::byte, 64> buffer{};
        const auto reply = host.get(c.object, PlugInHost::address(c.selector), buffer.data(), c.capacity);
        EXPECT_EQ(reply.status, kAudioHardwareBadPropertySizeError);
        EXPECT_EQ(buffer, (std::array<std::byte, 64>{}));
    }
}

TEST_F(TreliskProperties, MissingBuffersAreIllegal) {
    const auto& api = host.api();
    const auto address = PlugInHost::address(kAudioObjectPropertyClass);
    UInt32 value = 0, size = 0;
    EXPECT_EQ(api.GetPropertyData(host.driver(), 2, 0, &address, 0, nullptr, 4, nullptr, &value),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(api.GetPropertyData(host.driver(), 2, 0, &address, 0, nullptr, 4, &size, nullptr),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(api.GetPropertyDataSize(host.driver(), 2, 0, &address, 0, nullptr, nullptr),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(api.IsPropertySettable(host.driver(), 2, 0, &address, nullptr),
              kAudioHardwareIllegalOperationError);
    const auto rate = PlugInHost::address(kAudioDevicePropertyNominalSampleRate);
    EXPECT_EQ(api.SetPropertyData(host.driver(), 2, 0, &rate, 0, nullptr, sizeof(Float64), nullptr),
              kAudioHardwareIllegalOperationError);
}

TEST_F(TreliskProperties, TranslatesDeviceUIDs) {
    struct Case {
        const char* uid;
        AudioObjectID device;
    };
    for (const auto& c : {Case{"TreliskMicrophone_UID", 2}, Case{"TreliskFeed_UID", 4},
                          Case{"TreliskFeed_UID ", 0}, Case{"treliskfeed_uid", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.uid);
        CFStringRef uid = CFStringCreateWithCString(nullptr, c.uid, kCFStringEncodingUTF8);
        AudioObjectID device = 99;
        const auto reply = host.get(1, PlugInHost::address(kAudioPlugInPropertyTranslateUIDToDevice), &device,
                                    sizeof device, sizeof uid, &uid);
        CFRelease(uid);
        EXPECT_EQ(reply.status, 0);
        EXPECT_EQ(reply.size, 4u);
        EXPECT_EQ(device, c.device);
    }
    EXPECT_EQ(host.size(1, PlugInHost::address(kAudioPlugInPropertyTranslateUIDToDevice)).size, 4u);
}

TEST_F(TreliskProperties, TranslationRefusesAQualifierOrBufferOfTheWrongSize) {
    CFStringRef uid = CFStringCreateWithCString(nullptr, kTreliskFeedUID, kCFStringEncodingUTF8);
    const CFStringRef noUID = nullptr;
    const auto address = PlugInHost::address(kAudioPlugInPropertyTranslateUIDToDevice);
    struct Case {
        const char* name;
        UInt32 qualifierSize;
        const void* qualifier;
        UInt32 capacity;
        OSStatus status;
    };
    const Case cases[] = {
        {"4-byte qualifier", 4, &uid, 4, kAudioHardwareBadPropertySizeError},
        {"16-byte qualifier", 16, &uid, 4, kAudioHardwareBadPropertySizeError},
        {"no qualifier", 8, nullptr, 4, kAudioHardwareBadPropertySizeError},
        {"no room for the id", 8, &uid, 2, kAudioHardwareBadPropertySizeError},
        {"null string", 8, &noUID, 4, kAudioHardwareNoError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioObjectID device = 99;
        const auto reply = host.get(1, address, &device, c.capacity, c.qualifierSize, c.qualifier);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(device, c.status == 0 ? 0u : 99u);
    }
    CFRelease(uid);
}

TEST_F(TreliskProperties, StreamsAndDefaultDeviceDependOnTheScope) {
    struct Case {
        AudioObjectID device;
        AudioObjectPropertyScope scope;
        std::vector<AudioObjectID> streams;
        UInt32 canBeDefault;
    };
    const Case cases[] = {
        {2, kGlobal, {3}, 0}, {2, kInput, {3}, 1}, {2, kOutput, {}, 0},
        {4, kGlobal, {5}, 0}, {4, kInput, {}, 0},  {4, kOutput, {5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " " + fourCC(c.scope));
        EXPECT_EQ(host.size(c.device, PlugInHost::address(kAudioDevicePropertyStreams, c.scope)).size,
                  c.streams.size() * 4);
        EXPECT_EQ(host.ids(c.device, kAudioDevicePropertyStreams, c.scope), c.streams);
        EXPECT_EQ(host.value<UInt32>(c.device, kAudioDevicePropertyDeviceCanBeDefaultDevice, c.scope),
                  c.canBeDefault);
        EXPECT_EQ(host.value<UInt32>(c.device, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, c.scope),
                  0u);
    }
}

TEST_F(TreliskProperties, OnlyTheRateAndTheFormatsAreSettable) {
    for (const auto& c : allCases()) {
        SCOPED_TRACE(std::to_string(c.object) + " " + fourCC(c.selector));
        const auto address = PlugInHost::address(c.selector);
        Boolean settable = 2;
        EXPECT_EQ(host.api().IsPropertySettable(host.driver(), c.object, 0, &address, &settable), 0);
        const bool expected = c.selector == kAudioDevicePropertyNominalSampleRate ||
                              c.selector == kAudioStreamPropertyVirtualFormat ||
                              c.selector == kAudioStreamPropertyPhysicalFormat;
        EXPECT_EQ(settable, expected);
    }
}

TEST_F(TreliskProperties, NominalRateAcceptsOnlyItsOwnValue) {
    for (AudioObjectID device : {2u, 4u}) {
        EXPECT_EQ(host.set(device, kAudioDevicePropertyNominalSampleRate, Float64{48000.0}), 0);
        EXPECT_EQ(host.set(device, kAudioDevicePropertyNominalSampleRate, Float64{44100.0}),
                  kAudioDeviceUnsupportedFormatError);
        EXPECT_EQ(host.set(device, kAudioDevicePropertyNominalSampleRate, Float64{NAN}),
                  kAudioDeviceUnsupportedFormatError);
        EXPECT_EQ(host.set(device, kAudioDevicePropertyNominalSampleRate, Float32{48000.0f}),
                  kAudioHardwareBadPropertySizeError);
        EXPECT_EQ(host.value<Float64>(device, kAudioDevicePropertyNominalSampleRate), 48000.0);
    }
}

TEST_F(TreliskProperties, StreamFormatAcceptsOnlyTheFormatThatFlows) {
    auto with = [](auto change) {
        AudioStreamBasicDescription f = kFormat;
        change(f);
        return f;
    };
    const auto int16 = with([](auto& f) {
        f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        f.mBytesPerPacket = f.mBytesPerFrame = 2;
        f.mBitsPerChannel = 16;
    });
    struct Case {
        const char* name;
        AudioStreamBasicDescription format;
        OSStatus status;
    };
    const Case cases[] = {
        {"the format", kFormat, 0},
        {"reserved field set", with([](auto& f) { f.mReserved = 5; }), 0},
        {"16-bit integers", int16, kAudioDeviceUnsupportedFormatError},
        {"32-bit integers",
         with([](auto& f) { f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked; }),
         kAudioDeviceUnsupportedFormatError},
        {"big-endian floats", with([](auto& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; }),
         kAudioDeviceUnsupportedFormatError},
        {"64-bit floats", with([](auto& f) {
             f.mBitsPerChannel = 64;
             f.mBytesPerFrame = f.mBytesPerPacket = 8;
         }),
         kAudioDeviceUnsupportedFormatError},
        {"44.1 kHz", with([](auto& f) { f.mSampleRate = 44100.0; }), kAudioDeviceUnsupportedFormatError},
        {"stereo", with([](auto& f) {
             f.mChannelsPerFrame = 2;
             f.mBytesPerFrame = f.mBytesPerPacket = 8;
         }),
         kAudioDeviceUnsupportedFormatError},
        {"not linear PCM", with([](auto& f) { f.mFormatID = AUDIO_FOUR_CC('a', 'a', 'c', ' '); }),
         kAudioDeviceUnsupportedFormatError},
    };
    for (AudioObjectID stream : {3u, 5u}) {
        for (auto selector : {kAudioStreamPropertyVirtualFormat, kAudioStreamPropertyPhysicalFormat}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::to_string(stream) + " " + fourCC(selector) + " " + c.name);
                EXPECT_EQ(host.set(stream, selector, c.format), c.status);
            }
            EXPECT_EQ(host.set(stream, selector, kRangedFormat), kAudioHardwareBadPropertySizeError);
            EXPECT_TRUE(sameBytes(host.value<AudioStreamBasicDescription>(stream, selector), kFormat));
        }
    }
}

TEST_F(TreliskProperties, EveryOtherPropertyOfTheTablesIsNotSettable) {
    CFStringRef name = CFStringCreateWithCString(nullptr, "Renamed", kCFStringEncodingUTF8);
    EXPECT_EQ(host.set(2, kAudioObjectPropertyName, name), kAudioHardwareUnsupportedOperationError);
    EXPECT_EQ(host.set(1, kAudioObjectPropertyManufacturer, name), kAudioHardwareUnsupportedOperationError);
    EXPECT_EQ(host.set(4, kAudioDevicePropertyIsHidden, UInt32{0}), kAudioHardwareUnsupportedOperationError);
    CFRelease(name);
    EXPECT_EQ(host.string(2, kAudioObjectPropertyName), "Ostrel Microphone");
    EXPECT_EQ(host.value<UInt32>(4, kAudioDevicePropertyIsHidden), 1u);
}

}  // namespace
}  // namespace trelisk::testing
