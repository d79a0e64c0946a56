#pragma once
// Reads iCalendar text (RFC 5545) into events. Recurring events are expanded into their
// occurrences; modified occurrences (RECURRENCE-ID) replace the ones they stand for.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/calendar/CalendarEvent.h"

namespace platform::calendar {

// What reading a calendar may cost. Every recurrence step the recurrence library takes counts
// as one step of work: expansion stops at the window's end, and an open rule that starts long
// before the window is moved to it first, so a reading costs its window, not the rule's age.
// So does every change of the calendar's own time zones that the library will expand (zone
// rules other than a plain yearly change are dropped, open ones start a few years before the
// window) and every RDATE and EXDATE value read; an event's first 3,000 of each are read, and
// an event with more EXDATEs than that, or than the steps left, is left out.
struct ReadLimits {
    std::size_t events = 0;       // event components looked at
    std::size_t steps = 0;        // recurrence steps
    std::size_t occurrences = 0;  // occurrences given
};

// Per file (or calendar address), and per refresh of a store: one query over all its sources.
inline constexpr ReadLimits kFileLimits{20'000, 200'000, 10'000};
inline constexpr ReadLimits kRefreshLimits{100'000, 1'000'000, 20'000};

// What a reading used, in the units of ReadLimits, and the bytes of text the recurrence library
// was given to build: zone lines that the reading would drop are left out before it builds
// anything (a zone part's rules after its one plain yearly rule, its RDATE values past 3,000,
// those of all zones past the steps, and zone parts past the first 2,000 of the text, whole).
struct ReadWork {
    std::size_t events = 0;
    std::size_t steps = 0;
    std::size_t occurrences = 0;
    std::size_t builtBytes = 0;
    bool operator==(const ReadWork&) const = default;
};

// Every event occurrence of `text` that overlaps [from, to], in the order of the text (the
// occurrences of one event in time order), within `limits`: what lies past a limit is left out.
// Text that is not iCalendar gives no events; a broken event is skipped and the others are
// kept. Floating times and all-day dates are local time. A sub-daily rule that would make the
// recurrence library walk long between occurrences (a BYMONTH on a SECONDLY rule, say) is not
// expanded: its event keeps its first occurrence. `work`, when given, receives what was used.
std::vector<Event> parseICalendar(std::string_view text, TimePoint from, TimePoint to,
                                  const ReadLimits& limits = kFileLimits, ReadWork* work = nullptr);

}  // namespace platform::calendar
