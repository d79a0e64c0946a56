#pragma once
// What the application keeps of one calendar event that may be the call being recorded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/foundation/Date.h"
#include "app/core/meetings/Meeting.h"
#include "platform/calendar/CalendarEvent.h"

namespace ostrel {

struct MeetingInvite {
    std::string title;
    Date start;
    Date end;
    std::optional<Platform> platform;  // present exactly when joinURL is; never other
    std::optional<std::string> joinURL;
    std::optional<std::string> organizer;
    std::vector<Attendee> attendees;
    std::optional<std::string> agenda;

    MeetingInvite() = default;
    // Reads the invite out of an event; never fails.
    explicit MeetingInvite(const platform::calendar::Event& event);
};

// The join link of a text and its platform: the first platform whose link pattern occurs
// anywhere wins (Meet, then Zoom, then Teams), with that pattern's leftmost match.
struct JoinLink {
    Platform platform;
    std::string url;
};
std::optional<JoinLink> findJoinLink(std::string_view text);

// The address of a "mailto:" participant URL (scheme in any case), kept as written.
std::optional<std::string> emailAddress(std::string_view url);

// The notes before any joining boilerplate, trimmed; none when nothing is left.
std::optional<std::string> agendaFromNotes(const std::optional<std::string>& notes);

}  // namespace ostrel
