#pragma once
// Calendar events as the application reads them from the calendar store. Plain values; no library type shows here.

#include <chrono>
#include <memory>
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

// What every occurrence of one event shares. Read once per event; its occurrences hold the same
// copy, so a series costs its texts once however often it recurs.
struct EventDetails {
    std::optional<std::string> title;
    EventStatus status = EventStatus::none;
    std::optional<std::string> url;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::vector<Participant>> attendees;  // none when the event lists none
    std::optional<Participant> organizer;
    bool operator==(const EventDetails&) const = default;
};

// One occurrence of an event: a recurring event gives one per occurrence.
struct Event {
    TimePoint start;
    TimePoint end;
    bool allDay = false;
    std::shared_ptr<const EventDetails> details = std::make_shared<const EventDetails>();  // never null

    bool operator==(const Event& other) const {
        return start == other.start && end == other.end && allDay == other.allDay && *details == *other.details;
    }
};

}  // namespace platform::calendar
