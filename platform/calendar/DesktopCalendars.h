#pragma once
// The desktop's own calendars: the registry of Evolution Data Server, where GNOME Calendar,
// Evolution and the desktop's online accounts keep theirs. Read over the session bus; the
// data server's registry and calendar factory start on demand (D-Bus activation).

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar/CalendarEvent.h"

namespace platform::calendar {

// Calls may come from any thread. The data server is asked from a thread of the calendars' own,
// one question at a time, and no lock is held while it answers. Each question is cancelled when
// it takes longer than its deadline: the registry's gives no desktop calendars; a calendar's
// (opening it, reading it, one of its time zones) skips that calendar with a warning. The deadline
// is the data server's: what it returned is read after it. A calendar cut off so is then skipped
// at once, for kTimedOutRest or until the registry tells of a change to it. The registry may have
// to start first, and on a busy machine or at login that took longer than five seconds: it is
// given half a minute (its askers all wait off the main thread). Releasing the calendars cancels
// a question in flight.
class DesktopCalendars {
public:
    static constexpr std::chrono::milliseconds kRegistryDeadline{30'000};
    static constexpr std::chrono::milliseconds kCalendarDeadline{5'000};
    static constexpr std::chrono::minutes kTimedOutRest{5};

    // The time that a calendar's rest after a time-out is measured in.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit DesktopCalendars(std::chrono::milliseconds calendarDeadline = kCalendarDeadline,
                              Clock clock = std::chrono::steady_clock::now);
    ~DesktopCalendars();
    DesktopCalendars(const DesktopCalendars&) = delete;
    DesktopCalendars& operator=(const DesktopCalendars&) = delete;

    // How many enabled calendars the registry lists; none when there is no registry to answer
    // (no session bus, no data server). The registry is asked once, and again on refresh(); once
    // asked, the answer comes at once, whatever the data server is busy with.
    std::optional<std::size_t> enabledCalendars();

    // Asks the registry afresh and opens every enabled calendar: whether at least one opened.
    bool refresh();
    // The same, queued on the calendars' thread without waiting: the answer is to come (a refresh
    // dropped because the calendars were released gives a broken promise).
    std::future<bool> startRefresh();
    // Whether the registry is being asked (a refresh, or its first question) and has not answered
    // yet: a read now would wait for that answer.
    bool answering();

    // Each enabled calendar's events that occur in [start, end], as one iCalendar text per
    // calendar: recurring events whole (their rules are expanded by whoever reads the text),
    // with their modified occurrences and the time zones they name. A calendar that cannot be
    // opened or read (or answers too late) gives no text.
    std::vector<std::string> read(TimePoint start, TimePoint end);

private:
    struct State;
    struct Asker;
    std::unique_ptr<Asker> asker_;
};

}  // namespace platform::calendar
