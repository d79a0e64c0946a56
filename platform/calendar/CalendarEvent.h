#pragma once
// Calendar events as the application reads them from the calendar store. Plain values; no library type shows here.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform::calendar {

using TimePoint = std::chrono::system_clock::time_point;

// An attendee or organizer: display name and address ("mailto:..."), as the calendar gives them.
struct Participant {
    std::optional<std::string> name;
    std::optional<std::string> url;
    bool operator==(const Participant&) const = default;
};

enum class EventStatus { none, confirmed, tentative, canceled };

// One occurrence of an event: a recurring event gives one per occurrence.
struct Event {
    std::optional<std::string> title;
    TimePoint start;
    TimePoint end;
    bool allDay = false;
    EventStatus status = EventStatus::none;
    std::optional<std::string> url;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::vector<Participant>> attendees;  // none when the event lists none
    std::optional<Participant> organizer;
    bool operator==(const Event&) const = default;
};

}  // namespace platform::calendar
