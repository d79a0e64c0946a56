#pragma once
// Saving a meeting's recording where the user chooses: the film copied unchanged (".mp4"), or
// both audio tracks mixed at their offsets into one AAC file (".m4a"). The chosen file is
// replaced only once the new one is complete.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/meetings/Meeting.h"
#include "app/core/meetings/MeetingStore.h"

namespace ostrel {

inline constexpr std::string_view contentTypeMPEG4Movie = "public.mpeg-4";
inline constexpr std::string_view contentTypeMPEG4Audio = "public.mpeg-4-audio";

// The save panel: given the proposed file name and the one allowed content type, the chosen
// path, or none when the user cancels.
using SavePathChooser = std::function<std::optional<std::filesystem::path>(const std::string& proposedName,
                                                                           std::string_view contentType)>;

// None on success and when the user cancels; otherwise the text to show.
std::optional<std::string> exportRecording(const Meeting& meeting, const MeetingStore& store, const SavePathChooser& choose);

}  // namespace ostrel
