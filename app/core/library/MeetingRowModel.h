#pragma once
// What one row of the library list shows.

#include <optional>
#include <string>

#include "app/core/foundation/Date.h"
#include "app/core/meetings/Meeting.h"

namespace ostrel {

struct MeetingRowModel {
    bool live = false;        // the red recording mark before the title
    std::string title;
    std::string started;      // abbreviated date and short time, user's locale
    std::string length;       // formatClockTime from start to end (or `now`)
    bool hasVideo = false;    // the video mark after the length
    std::string status;       // the busy text, else the status word
    bool statusIsFailure = false;  // red; follows the status even under a busy text
};

// `busy` is the running step's text; `now` stands in for a missing end.
MeetingRowModel makeMeetingRow(const Meeting& meeting, const std::optional<std::string>& busy, bool live, Date now);

// Seconds from the meeting's start to its end, or to `now` while it has none.
double meetingDuration(const Meeting& meeting, Date now);

}  // namespace ostrel
