#pragma once
// Reads iCalendar text (RFC 5545) into events. Recurring events are expanded into their
// occurrences; modified occurrences (RECURRENCE-ID) replace the ones they stand for.

#include <string_view>
#include <vector>

#include "platform/calendar/CalendarEvent.h"

namespace platform::calendar {

// Every event occurrence of `text` that overlaps [from, to], in the order of the text (the
// occurrences of one event in time order). Text that is not iCalendar gives no events; a broken
// event is skipped and the others are kept. Floating times and all-day dates are local time.
std::vector<Event> parseICalendar(std::string_view text, TimePoint from, TimePoint to);

}  // namespace platform::calendar
