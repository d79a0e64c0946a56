#pragma once

#include <optional>
#include <string>

namespace ostrel {

// What a stopped recording left in the meeting folder (plain file names) and where each audio
// track begins, in seconds from the recording's start; offsets are never negative.
struct RecordingResult {
    std::optional<std::string> systemAudioFile;
    std::optional<std::string> micAudioFile;
    std::optional<std::string> videoFile;
    double systemAudioOffset = 0;
    double micAudioOffset = 0;

    bool operator==(const RecordingResult&) const = default;
};

}  // namespace ostrel
