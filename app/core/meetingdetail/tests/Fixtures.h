/*
 * Builders for the sample meetings and their parts that the tests share, with fixed values so
 * expected texts can be written out.
 */
#pragma once

#include <string>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel::testing {

// Each line lasts one second: a start of 2 gives an end of 3.
inline TranscriptSegment line(double start, std::string speaker, std::string text) {
    TranscriptSegment s;
    s.start = start;
    s.end = start + 1;
    s.speaker = std::move(speaker);
    s.text = std::move(text);
    return s;
}

// Either value may be nullopt, for an invitee known by name or e-mail alone.
inline Attendee attendee(std::optional<std::string> name, std::optional<std::string> email) {
    return {std::move(name), std::move(email)};
}

// 2025-01-31 13:00 UTC, "Weekly sync" on Meet.
inline Meeting meetingFixture() {
    Meeting m;
    m.title = "Weekly sync";
    m.platform = Platform::meet;
    m.startedAt = Date(std::chrono::seconds(1738328400));
    m.status = MeetingStatus::ready;
    return m;
}

}  // namespace ostrel::testing
