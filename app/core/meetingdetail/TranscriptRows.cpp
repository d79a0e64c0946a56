/*
 * Turns a meeting's transcript into display rows, pairing segments with replacement lines by
 * index.
 */
#include "app/core/meetingdetail/TranscriptRows.h"

#include "app/core/meetings/TranscriptExport.h"

namespace ostrel {

std::vector<TranscriptRow> transcriptRows(const Meeting& meeting, const std::vector<std::string>* lines) {
    std::vector<TranscriptRow> rows;
    rows.reserve(meeting.transcript.size());
    for (std::size_t i = 0; i < meeting.transcript.size(); ++i) {
        const auto& segment = meeting.transcript[i];
        // A list shorter than the transcript is allowed: with two lines for three segments, the
        // third row shows its own text.
        rows.push_back({segment.id, segment.start, formatClockTime(segment.start), segment.speaker,
                        lines && i < lines->size() ? (*lines)[i] : segment.text});
    }
    return rows;
}

}  // namespace ostrel
