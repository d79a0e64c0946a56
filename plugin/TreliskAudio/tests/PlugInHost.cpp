/*
 * Plays the audio server for the tests: it loads a driver bundle, finds the factory through the
 * manifest, obtains and initialises the driver, then wraps the raw table in short calls. The
 * constructor throws when a step fails, while the wrappers report through GoogleTest expectations.
 * The destructor gives back the driver's reference and unloads the library, so each host starts
 * with fresh driver state. The clock setters work only with a bundle that exports them.
 */
#include "plugin/TreliskAudio/tests/PlugInHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

// The server's side of the interface; the driver keeps it and never calls it.
struct AudioServerPlugInHostInterface {
    int unused = 0;
};

namespace trelisk::testing {
namespace {

// The key under which the manifest's CFPlugInTypes lists the factories for this plug-in type.
constexpr const char* kPlugInTypeUUID = "443ABAB8-E7B3-491A-B985-BEB9187030DB";

AudioServerPlugInHostInterface gServer;

}  // namespace

// Turns a status or selector into readable text, highest byte first: 0x676C6F62 gives 'glob' with
// its quotes.
std::string fourCC(UInt32 code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += char((code >> shift) & 0xFF);
    }
    return "'" + text + "'";
}

// Throws on a missing file, on invalid JSON and, through at(), on a missing key, so a returned
// manifest has all its fields filled.
BundleManifest readManifest(const std::filesystem::path& bundle) {
    std::ifstream file(bundle / "Contents" / "Info.json");
    if (!file) {
        throw std::runtime_error("no manifest in " + bundle.string());
    }
    const auto json = nlohmann::json::parse(file);
    BundleManifest manifest;
    manifest.identifier = json.at("CFBundleIdentifier").get<std::string>();
    manifest.version = json.at("CFBundleVersion").get<std::string>();
    manifest.executable = bundle / "Contents" / "Linux" / json.at("CFBundleExecutable").get<std::string>();
    // The lookup takes two steps: the type lists factory IDs, and CFPlugInFactories maps an ID to
    // the name of the exported function. The first ID listed is used.
    const auto& factories = json.at("CFPlugInTypes").at(kPlugInTypeUUID);
    if (factories.empty()) {
        throw std::runtime_error("no factory for the server plug-in type");
    }
    manifest.factoryName =
        json.at("CFPlugInFactories").at(factories.at(0).get<std::string>()).get<std::string>();
    return manifest;
}

std::filesystem::path PlugInHost::shippedBundle() { return TRELISK_AUDIO_BUNDLE; }
std::filesystem::path PlugInHost::manualClockBundle() { return TRELISK_AUDIO_MANUAL_CLOCK_BUNDLE; }

PlugInHost::PlugInHost(const std::filesystem::path& bundle) {
    const auto manifest = readManifest(bundle);
    library_ = manifest.executable;
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the library's symbols out of the lookup of libraries loaded later.
    handle_ = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error(std::string("cannot load the driver: ") + dlerror());
    }
    factory_ = reinterpret_cast<AudioServerPlugInFactory>(symbol(manifest.factoryName.c_str()));
    if (factory_ == nullptr) {
        throw std::runtime_error("no factory " + manifest.factoryName);
    }
    const CFUUIDBytes type = kAudioServerPlugInTypeUUIDBytes;
    const AudioServerPlugInDriverRef unknown = factory_(nullptr, &type);
    if (unknown == nullptr) {
        throw std::runtime_error("the factory made no driver");
    }
    // The factory takes no reference for its caller, so this query adds the single one that the
    // host owns and the destructor releases.
    if ((*unknown)->QueryInterface(unknown, kAudioServerPlugInDriverInterfaceUUIDBytes, &driver_) != 0) {
        throw std::runtime_error("no driver interface");
    }
    if (initialize() != 0) {
        throw std::runtime_error("the driver did not initialise");
    }
}

// The release has to come first, because the function table and its code lie in the library that
// dlclose unmaps.
PlugInHost::~PlugInHost() {
    api().Release(driver_);
    dlclose(handle_);
    // RTLD_NOLOAD loads nothing and returns a handle only if the library is still resident. That
    // handle counts as one more load, so it is closed again before the failure is reported.
    if (void* still = dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        ADD_FAILURE() << "the driver stayed loaded: the next host would see its state";
    }
}

// Also called by tests after the constructor's own call, to make the driver read a changed time
// base.
OSStatus PlugInHost::initialize() { return api().Initialize(driver_, &gServer); }

// Null when the library does not export the name; the callers check for that.
void* PlugInHost::symbol(const char* name) const { return dlsym(handle_, name); }

AudioObjectPropertyAddress PlugInHost::address(AudioObjectPropertySelector selector,
                                               AudioObjectPropertyScope scope) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

bool PlugInHost::has(AudioObjectID object, AudioObjectPropertySelector selector,
                     AudioObjectPropertyScope scope) const {
    const auto a = address(selector, scope);
    return api().HasProperty(driver_, object, 0, &a);
}

PlugInHost::Reply PlugInHost::size(AudioObjectID object, const AudioObjectPropertyAddress& a) const {
    Reply reply;
    reply.status = api().GetPropertyDataSize(driver_, object, 0, &a, 0, nullptr, &reply.size);
    return reply;
}

PlugInHost::Reply PlugInHost::get(AudioObjectID object, const AudioObjectPropertyAddress& a, void* data,
                                  UInt32 capacity, UInt32 qualifierSize, const void* qualifier) const {
    Reply reply;
    // A marker in place of zero, so a driver that returns without setting the size is not mistaken
    // for one that answers with no data.
    reply.size = 0xDEADu;
    reply.status =
        api().GetPropertyData(driver_, object, 0, &a, qualifierSize, qualifier, capacity, &reply.size, data);
    return reply;
}

void PlugInHost::expectAnswer(Reply reply, UInt32 size) {
    EXPECT_EQ(reply.status, 0) << fourCC(UInt32(reply.status));
    EXPECT_EQ(reply.size, size);
}

// The caller owns the returned CFString and releases it here. The text is copied first because the
// character pointer belongs to that string.
std::string PlugInHost::string(AudioObjectID object, AudioObjectPropertySelector selector) const {
    const auto text = value<CFStringRef>(object, selector);
    if (text == nullptr) {
        ADD_FAILURE() << "no string for " << fourCC(selector);
        return {};
    }
    std::string copy = CFStringGetCStringPtr(text, kCFStringEncodingUTF8);
    CFRelease(text);
    return copy;
}

std::vector<AudioObjectID> PlugInHost::ids(AudioObjectID object, AudioObjectPropertySelector selector,
                                           AudioObjectPropertyScope scope, UInt32 capacity) const {
    // One spare element beyond the capacity: 8 bytes give three elements, of which the driver is
    // told about two. It also covers a capacity that is not a multiple of four, and keeps the
    // pointer valid for a capacity of 0.
    std::vector<AudioObjectID> list(capacity / sizeof(AudioObjectID) + 1, 0xFFFF);
    const auto reply = get(object, address(selector, scope), list.data(), capacity);
    EXPECT_EQ(reply.status, 0) << fourCC(UInt32(reply.status));
    // Keeps as many IDs as the driver reported, so 4 bytes leave one; a failed call gives an empty
    // list.
    list.resize(reply.status == 0 ? reply.size / sizeof(AudioObjectID) : 0);
    return list;
}

bool PlugInHost::isRunning(AudioObjectID device) const {
    return value<UInt32>(device, kAudioDevicePropertyDeviceIsRunning) != 0;
}

OSStatus PlugInHost::startIO(AudioObjectID device) const { return api().StartIO(driver_, device, kClient); }
OSStatus PlugInHost::stopIO(AudioObjectID device) const { return api().StopIO(driver_, device, kClient); }

// Runs one write cycle on the Feed in the order begin, do, end. The samples are copied because the
// operation takes a mutable buffer. An empty span is allowed and makes a cycle of 0 frames at
// outputTime.
void PlugInHost::writeFeed(Float64 outputTime, std::span<const Float32> samples) const {
    std::vector<Float32> buffer(samples.begin(), samples.end());
    AudioServerPlugInIOCycleInfo cycle{};
    // A write is placed by the output time of the cycle, a read by its input time; the rest of the
    // cycle stays zero.
    cycle.mOutputTime.mSampleTime = outputTime;
    const UInt32 frames = UInt32(buffer.size());
    const auto operation = kAudioServerPlugInIOOperationWriteMix;
    auto& a = api();
    EXPECT_EQ(a.BeginIOOperation(driver_, kTreliskFeedDevice, kClient, operation, frames, &cycle), 0);
    EXPECT_EQ(a.DoIOOperation(driver_, kTreliskFeedDevice, kTreliskFeedStream, kClient, operation, frames,
                              &cycle, buffer.data(), nullptr),
              0);
    EXPECT_EQ(a.EndIOOperation(driver_, kTreliskFeedDevice, kClient, operation, frames, &cycle), 0);
}

// The counterpart of writeFeed on the microphone: samples written at a sample time are read back
// at the same one. Every frame is preset to a value outside the audio range, so one the driver
// skipped cannot pass for silence.
std::vector<Float32> PlugInHost::readMicrophone(Float64 inputTime, UInt32 frameCount) const {
    std::vector<Float32> buffer(frameCount, -7.0f);  // no frame may keep this
    AudioServerPlugInIOCycleInfo cycle{};
    cycle.mInputTime.mSampleTime = inputTime;
    const auto operation = kAudioServerPlugInIOOperationReadInput;
    auto& a = api();
    EXPECT_EQ(a.BeginIOOperation(driver_, kTreliskMicrophoneDevice, kClient, operation, frameCount, &cycle),
              0);
    EXPECT_EQ(a.DoIOOperation(driver_, kTreliskMicrophoneDevice, kTreliskMicrophoneStream, kClient, operation,
                              frameCount, &cycle, buffer.data(), nullptr),
              0);
    EXPECT_EQ(a.EndIOOperation(driver_, kTreliskMicrophoneDevice, kClient, operation, frameCount, &cycle), 0);
    return buffer;
}

PlugInHost::ZeroTimeStamp PlugInHost::zeroTimeStamp(AudioObjectID device) const {
    ZeroTimeStamp stamp;
    EXPECT_EQ(
        api().GetZeroTimeStamp(driver_, device, kClient, &stamp.sampleTime, &stamp.hostTime, &stamp.seed), 0);
    return stamp;
}

void PlugInHost::setHostTime(UInt64 ticks) const {
    auto set = reinterpret_cast<void (*)(UInt64)>(symbol("TreliskAudioTest_SetHostTime"));
    // A fatal assertion returns from this function, so the null pointer is never called.
    ASSERT_NE(set, nullptr) << "only the manual-clock bundle has a settable clock";
    set(ticks);
}

// Takes effect at the next initialize(), since the driver does not read the time base before that.
void PlugInHost::setHostTimebase(UInt32 numerator, UInt32 denominator) const {
    auto set = reinterpret_cast<void (*)(UInt32, UInt32)>(symbol("TreliskAudioTest_SetHostTimebase"));
    ASSERT_NE(set, nullptr) << "only the manual-clock bundle has a settable clock";
    set(numerator, denominator);
}

}  // namespace trelisk::testing
