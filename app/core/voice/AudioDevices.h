#pragma once
// The plug-in's devices and the inputs a user could record from, on the sound server. A device
// id is the server's name of the sink or source, which is also its UID: the plug-in's devices are
// "TreliskMicrophone_UID" (a source) and "TreliskFeed_UID" (a sink). None of these fail outward:
// a server that cannot answer gives none or an empty list.

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/SoundServer.h"

namespace ostrel {

using AudioDeviceID = std::string;

inline constexpr const char* microphoneUID = "TreliskMicrophone_UID";
inline constexpr const char* feedUID = "TreliskFeed_UID";

// The device with this UID, when the server has one.
std::optional<AudioDeviceID> audioDeviceID(platform::audio::SoundServer& server, const std::string& uid);
// The system's default input device.
std::optional<AudioDeviceID> defaultInputDevice(platform::audio::SoundServer& server);
// A device's UID; none for an empty id.
std::optional<std::string> audioDeviceUID(const AudioDeviceID& device);
// The inputs a user could record from, in the server's order, without the plug-in's two devices.
std::vector<AudioDeviceID> inputDeviceIDs(platform::audio::SoundServer& server);

}  // namespace ostrel
