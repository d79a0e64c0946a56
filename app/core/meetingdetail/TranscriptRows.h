#pragma once
// The rows of the transcript list, which the Transcript and the Translation tab share.

#include <string>
#include <vector>

#include "app/core/foundation/UUID.h"
#include "app/core/meetings/Meeting.h"

namespace ostrel {

struct TranscriptRow {
    UUID id;           // the line's id: rows keep their identity when text or speaker change
    double start = 0;  // what the time button seeks to
    std::string time;  // the button's label, "hh:mm:ss"
    std::string speaker;
    std::string text;
};

// One row per transcript line, in stored order. Row i shows lines[i] when `lines` has it
// (surplus lines are never shown), else the line's own text.
std::vector<TranscriptRow> transcriptRows(const Meeting& meeting, const std::vector<std::string>* lines = nullptr);

// The player bar's height above the list: a film shows its picture, audio only the controls.
inline int playerBarHeight(const Meeting& meeting) { return meeting.videoFile ? 260 : 40; }

// Where a time button seeks: negative times play from the start.
inline double seekTime(double seconds) { return seconds > 0 ? seconds : 0; }

}  // namespace ostrel
