/*
 * Builds the values of one library row, and works out the meeting length that the detail header
 * shares.
 */
#include "app/core/library/MeetingRowModel.h"

#include "app/core/library/StatusWords.h"
#include "app/core/meetings/TranscriptExport.h"

namespace ostrel {

double meetingDuration(const Meeting& meeting, Date now) {
    // Without an end, a meeting begun 90 seconds before now gives 90.0; an end earlier than the
    // start gives a negative length.
    return std::chrono::duration<double>(meeting.endedAt.value_or(now) - meeting.startedAt).count();
}

MeetingRowModel makeMeetingRow(const Meeting& meeting, const std::optional<std::string>& busy, bool live, Date now) {
    MeetingRowModel row;
    row.live = live;
    row.title = meeting.title;
    row.started = localizedDateTime(meeting.startedAt, LocalizedDateStyle::medium);
    row.length = formatClockTime(meetingDuration(meeting, now));
    row.hasVideo = meeting.videoFile.has_value();
    row.status = busy ? *busy : std::string(statusWord(meeting.status));
    row.statusIsFailure = meeting.status == MeetingStatus::failed;
    return row;
}

}  // namespace ostrel
