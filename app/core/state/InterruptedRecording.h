#pragma once
// A meeting that a crash left "recording": the recorder's tracks stay readable after a kill, so
// what the folder really holds decides what the meeting becomes.

#include <filesystem>
#include <string_view>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

inline constexpr std::string_view interruptedRecordingError =
    "The recording was interrupted and no playable audio or video was saved.";

// With playable tracks: "recorded", naming them, each starting where the recording started, and
// ending when the longest of them ends. With none: "failed" with interruptedRecordingError.
void repairInterruptedRecording(Meeting& meeting, const std::filesystem::path& folder);

}  // namespace ostrel
