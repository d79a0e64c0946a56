#pragma once
// After a recording, the microphone track is cleaned once more, faster than real time: voice
// isolation and, in mode "justMe", the near-voice gate, into "<name>.clean.m4a", which then takes
// the track's place. A failure never reaches the caller: the track stays as it was and the reason
// is logged (category "noise").

#include <filesystem>

#include "app/core/settings/Settings.h"

namespace ostrel {

// Never throws. Mode "off" does nothing.
void cleanMicRecording(const std::filesystem::path& track, MicMode micMode);

// Renders `from` (any format) into `to`: AAC, 48 kHz mono, 64 kbit/s, exactly as many frames as
// the source lasts at 48 kHz. Throws the failing step's error; a partial `to` may remain.
void renderCleanMic(const std::filesystem::path& from, const std::filesystem::path& to, bool gatesFarVoices);

// "<dir>/<stem>.clean.m4a" for "<dir>/<stem>.<ext>".
std::filesystem::path cleanFileURL(const std::filesystem::path& track);

}  // namespace ostrel
