#pragma once
// The calendar store: whether the application may read
// events, the request for that access, and the query of the events around a span of time.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/calendar/CalendarEvent.h"

namespace platform::http {
class HttpClient;
}

namespace platform::calendar {

class DesktopCalendars;

enum class AuthorizationStatus { notDetermined, restricted, denied, fullAccess, writeOnly };

class EventStore {
public:
    virtual ~EventStore() = default;
    virtual AuthorizationStatus authorizationStatus() = 0;
    // Asks for full access and waits for the answer: granted or not.
    virtual bool requestFullAccess() = 0;
    // The events that overlap [start, end], in the store's order.
    virtual std::vector<Event> events(TimePoint start, TimePoint end) = 0;
};

// Events read from the desktop's calendars (DesktopCalendars.h), when given, and from iCalendar
// sources, each a folder of .ics files (read in name order), one .ics file, or a calendar
// address: webcal://, webcals://, https:// or http://, fetched afresh at each query. A CalDAV
// calendar is read through the address that serves it as one iCalendar file.
//
// Access here is what there is to read: fullAccess when the desktop lists at least one enabled
// calendar; otherwise, with no source the status is notDetermined, with sources fullAccess when
// one of them looks readable (a readable folder or file, a well-formed address), else denied.
// requestFullAccess() asks the desktop afresh and opens every desktop calendar on the desktop's
// own thread while it reads the files and folders for real: a readable one grants access at
// once, and the desktop's calendars join the events once they have answered; otherwise the
// desktop's answer counts, and without a desktop calendar an address that answers. While the
// desktop's registry has not answered (DesktopCalendars::answering()), events() reads the
// sources without the desktop's calendars.
//
// A file or an address larger than 64 MB is not read. One query reads each desktop calendar and
// every file within the per-file limits of ICalendarParser.h and all of them together within the
// per-refresh limits; what lies beyond is left out. Calls may come from any thread; they read
// the sources one at a time, and the desktop's calendars outside that order (within their own
// deadlines, DesktopCalendars.h).
class ICalendarStore : public EventStore {
public:
    // The sources as a list given once, or as they are at each call (a setting the user edits).
    using Sources = std::function<std::vector<std::string>()>;
    explicit ICalendarStore(std::vector<std::string> sources, std::shared_ptr<http::HttpClient> client = nullptr,
                            std::shared_ptr<DesktopCalendars> desktop = nullptr);
    ICalendarStore(Sources sources, std::shared_ptr<DesktopCalendars> desktop);
    ~ICalendarStore() override;

    AuthorizationStatus authorizationStatus() override;
    bool requestFullAccess() override;
    std::vector<Event> events(TimePoint start, TimePoint end) override;

    // The sources as they are now, empty ones left out.
    std::vector<std::string> sources() const;

private:
    // Whether one of the sources of the kind can be read now: a folder or a file, or an address
    // that answers.
    enum class SourceKind { files, addresses };
    bool anyReadable(SourceKind kind);

    std::mutex mutex_;
    Sources sources_;
    std::shared_ptr<http::HttpClient> client_;
    std::shared_ptr<DesktopCalendars> desktop_;
};

}  // namespace platform::calendar
