#pragma once
// The desktop's calendar store of a test's own: a private D-Bus session on which Evolution Data
// Server's registry and calendar factory start on demand from their installed service files,
// keeping their data in the test's private HOME and XDG folders. Without the data server the bus
// offers no service at all, as a desktop without it does.

#include <string>

namespace platform::calendar {

class PrivateCalendarServer {
public:
    // Writes `personalCalendar` (iCalendar text, when not empty) as the file of the data server's
    // personal calendar, starts the bus and points DBUS_SESSION_BUS_ADDRESS at it. One at a time.
    explicit PrivateCalendarServer(bool withDataServer, const std::string& personalCalendar = {});
    ~PrivateCalendarServer();
    PrivateCalendarServer(const PrivateCalendarServer&) = delete;
    PrivateCalendarServer& operator=(const PrivateCalendarServer&) = delete;

    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    const std::string& busAddress() const noexcept { return address_; }

private:
    std::string error_;
    std::string address_;
    std::string folder_;
    int busPid_ = -1;
};

}  // namespace platform::calendar
