#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "plugin/TreliskAudio/TreliskAudio.h"

namespace trelisk::testing {

// What the audio server reads from a bundle's manifest to load it.
struct BundleManifest {
    std::string identifier;
    std::string version;
    std::filesystem::path executable;  // the shared library inside the bundle
    std::string factoryName;           // the function registered for the server plug-in type
};

// Throws std::runtime_error when the manifest or one of these entries is missing.
BundleManifest readManifest(const std::filesystem::path& bundle);

inline constexpr UInt32 kClient = 7;

// Loads a bundle and drives it the way the audio server does: reads the manifest, loads the
// library, calls the factory for the server plug-in type, takes one reference through the
// driver interface and initialises the driver. Destroying the host releases that reference and
// unloads the library, so that the next host starts from the driver's load-time state.
class PlugInHost {
public:
    static std::filesystem::path shippedBundle();
    // The same driver on a host clock that stands still until setHostTime() moves it.
    static std::filesystem::path manualClockBundle();

    explicit PlugInHost(const std::filesystem::path& bundle = shippedBundle());
    ~PlugInHost();
    PlugInHost(const PlugInHost&) = delete;
    PlugInHost& operator=(const PlugInHost&) = delete;

    AudioServerPlugInDriverRef driver() const { return driver_; }
    const AudioServerPlugInDriverInterface& api() const { return **driver_; }
    AudioServerPlugInFactory factory() const { return factory_; }
    OSStatus initialize();

    // Properties, in the global scope unless given.
    static AudioObjectPropertyAddress address(
        AudioObjectPropertySelector selector,
        AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal);
    bool has(AudioObjectID object, AudioObjectPropertySelector selector,
             AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const;
    struct Reply {
        OSStatus status = 0;
        UInt32 size = 0;
    };
    Reply size(AudioObjectID object, const AudioObjectPropertyAddress& address) const;
    Reply get(AudioObjectID object, const AudioObjectPropertyAddress& address, void* data, UInt32 capacity,
              UInt32 qualifierSize = 0, const void* qualifier = nullptr) const;
    // A fixed-size value that must be answered with success and exactly its size.
    template <class T>
    T value(AudioObjectID object, AudioObjectPropertySelector selector,
            AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const {
        T v{};
        expectAnswer(get(object, address(selector, scope), &v, sizeof v), sizeof v);
        return v;
    }
    // A string value, released after it is copied.
    std::string string(AudioObjectID object, AudioObjectPropertySelector selector) const;
    std::vector<AudioObjectID> ids(AudioObjectID object, AudioObjectPropertySelector selector,
                                   AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
                                   UInt32 capacity = 64) const;
    template <class T>
    OSStatus set(AudioObjectID object, AudioObjectPropertySelector selector, const T& v) const {
        auto a = address(selector);
        return api().SetPropertyData(driver_, object, 0, &a, 0, nullptr, sizeof v, &v);
    }
    bool isRunning(AudioObjectID device) const;

    // IO
    OSStatus startIO(AudioObjectID device) const;
    OSStatus stopIO(AudioObjectID device) const;
    void writeFeed(Float64 outputTime, std::span<const Float32> samples) const;
    std::vector<Float32> readMicrophone(Float64 inputTime, UInt32 frameCount) const;
    struct ZeroTimeStamp {
        Float64 sampleTime = -1;
        UInt64 hostTime = 0;
        UInt64 seed = 0;
        bool operator==(const ZeroTimeStamp&) const = default;
        friend void PrintTo(const ZeroTimeStamp& z, std::ostream* os) {
            *os << "{sample time " << z.sampleTime << ", host time " << z.hostTime << ", seed " << z.seed
                << "}";
        }
    };
    ZeroTimeStamp zeroTimeStamp(AudioObjectID device) const;

    // The manual clock; only the manual-clock bundle has it. The time base is read by initialize().
    void setHostTime(UInt64 ticks) const;
    void setHostTimebase(UInt32 numerator, UInt32 denominator) const;

private:
    static void expectAnswer(Reply reply, UInt32 size);
    void* symbol(const char* name) const;

    std::filesystem::path library_;
    void* handle_ = nullptr;
    AudioServerPlugInFactory factory_ = nullptr;
    AudioServerPlugInDriverRef driver_ = nullptr;
};

std::string fourCC(UInt32 code);

}  // namespace trelisk::testing
