#pragma once
// The desktop's own calendars: the registry of Evolution Data Server, where GNOME Calendar,
// Evolution and the desktop's online accounts keep theirs. Read over the session bus; the
// data server's registry and calendar factory start on demand (D-Bus activation).

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar/CalendarEvent.h"

namespace platform::calendar {

// Calls may come from any thread; they run one at a time.
class DesktopCalendars {
public:
    DesktopCalendars();
    ~DesktopCalendars();
    DesktopCalendars(const DesktopCalendars&) = delete;
    DesktopCalendars& operator=(const DesktopCalendars&) = delete;

    // How many enabled calendars the registry lists; none when there is no registry to answer
    // (no session bus, no data server). The registry is asked once, and again on refresh().
    std::optional<std::size_t> enabledCalendars();

    // Asks the registry afresh and opens every enabled calendar: whether at least one opened.
    bool refresh();

    // Each enabled calendar's events that occur in [start, end], as one iCalendar text per
    // calendar: recurring events whole (their rules are expanded by whoever reads the text),
    // with their modified occurrences and the time zones they name. A calendar that cannot be
    // opened or read gives no text.
    std::vector<std::string> read(TimePoint start, TimePoint end);

private:
    struct State;
    void connectRegistry();

    std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace platform::calendar
