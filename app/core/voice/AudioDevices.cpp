/*
 * Wraps sound-server queries so that a platform::Error becomes no value or an empty list; other
 * exceptions still pass through.
 */
#include "app/core/voice/AudioDevices.h"

namespace ostrel {

std::optional<AudioDeviceID> audioDeviceID(platform::audio::SoundServer& server, const std::string& uid) {
    try {
        if (!uid.empty() && server.hasDevice(uid)) return uid;
    } catch (const platform::Error&) {
    }
    return std::nullopt;
}

// An empty name counts as no device. Unlike inputDeviceIDs, this doesn't filter out the plug-in's
// own source.
std::optional<AudioDeviceID> defaultInputDevice(platform::audio::SoundServer& server) {
    try {
        auto device = server.defaultInput();
        if (device && !device->empty()) return device;
    } catch (const platform::Error&) {
    }
    return std::nullopt;
}

std::optional<std::string> audioDeviceUID(const AudioDeviceID& device) {
    if (device.empty()) return std::nullopt;
    return device;
}

std::vector<AudioDeviceID> inputDeviceIDs(platform::audio::SoundServer& server) {
    std::vector<AudioDeviceID> ids;
    try {
        for (auto& input : server.inputDevices())
            if (input.id != microphoneUID && input.id != feedUID) ids.push_back(std::move(input.id));
    } catch (const platform::Error&) {
        // Drops entries gathered before the error, so callers never get a partial list.
        ids.clear();
    }
    return ids;
}

}  // namespace ostrel
