/*
 * Maps each meeting status to fixed English words through one switch.
 */
#include "app/core/library/StatusWords.h"

namespace ostrel {

std::string_view statusWord(MeetingStatus status) noexcept {
    switch (status) {
        case MeetingStatus::recording: return "Recording";
        case MeetingStatus::recorded: return "Recorded";
        case MeetingStatus::transcribing: return "Transcribing";
        case MeetingStatus::transcribed: return "Transcribed";
        case MeetingStatus::summarising: return "Writing notes";
        case MeetingStatus::ready: return "Notes ready";
        case MeetingStatus::failed: return "Failed";
    }
    // Reached when the value matches no case, such as a number cast to the enum.
    return "";
}

}  // namespace ostrel
