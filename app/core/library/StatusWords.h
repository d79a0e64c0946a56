#pragma once
// The words the library rows and the menu bar show for a meeting's state.

#include <string_view>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

// "Recording", "Recorded", "Transcribing", "Transcribed", "Writing notes", "Notes ready", "Failed".
std::string_view statusWord(MeetingStatus status) noexcept;

}  // namespace ostrel
