// The desktop's calendars, read from a private Evolution Data Server on a private session bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <glib.h>

#include "platform/calendar/DesktopCalendars.h"
#include "platform/calendar/EventStore.h"
#include "platform/calendar/testing/PrivateCalendarServer.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::calendar;
using namespace std::chrono;

namespace {

TimePoint moment(int y, unsigned m, unsigned d, int h = 0, int mi = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi);
}

const std::string personalCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ostrel tests//EN\r\n"
    "BEGIN:VEVENT\r\nUID:invite@example.com\r\nDTSTAMP:20250301T000000Z\r\nSUMMARY:Planning\r\n"
    "DTSTART;TZID=Europe/Vilnius:20250304T120000\r\nDTEND;TZID=Europe/Vilnius:20250304T130000\r\n"
    "LOCATION:https://meet.google.com/abc-defg-hij\r\nORGANIZER;CN=Rasa:mailto:rasa@example.com\r\n"
    "ATTENDEE;CN=Jonas:mailto:jonas@example.com\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly@example.com\r\nDTSTAMP:20250301T000000Z\r\nSUMMARY:Weekly\r\n"
    "DTSTART:20240102T080000Z\r\nDTEND:20240102T083000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=TU\r\n"
    "EXDATE:20250311T080000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:later@example.com\r\nDTSTAMP:20250301T000000Z\r\nSUMMARY:Later\r\n"
    "DTSTART:20250404T080000Z\r\nDTEND:20250404T083000Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

}  // namespace

TEST(DesktopCalendars, EventsOfTheDesktopsCalendarsInTheSpan) {
    PrivateCalendarServer server(true, personalCalendar);
    ASSERT_TRUE(server.ok()) << server.error();
    auto desktop = std::make_shared<DesktopCalendars>();
    ASSERT_TRUE(desktop->enabledCalendars()) << "the registry answers";
    EXPECT_GE(*desktop->enabledCalendars(), 1u);

    ICalendarStore store({}, nullptr, desktop);
    EXPECT_EQ(store.authorizationStatus(), AuthorizationStatus::fullAccess);
    EXPECT_TRUE(store.requestFullAccess());

    auto events = store.events(moment(2025, 3, 4, 7), moment(2025, 3, 4, 12));
    ASSERT_EQ(events.size(), 2u);
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    EXPECT_EQ(events[0].details->title, "Weekly");
    EXPECT_EQ(events[0].start, moment(2025, 3, 4, 8));
    EXPECT_EQ(events[1].details->title, "Planning");
    EXPECT_EQ(events[1].start, moment(2025, 3, 4, 10)) << "noon in Vilnius, UTC+2";
    EXPECT_EQ(events[1].end, moment(2025, 3, 4, 11));
    EXPECT_EQ(events[1].details->location, "https://meet.google.com/abc-defg-hij");
    ASSERT_TRUE(events[1].details->attendees);
    EXPECT_EQ(events[1].details->attendees->front().url, "mailto:jonas@example.com");

    EXPECT_TRUE(store.events(moment(2025, 3, 11, 7), moment(2025, 3, 11, 9)).empty()) << "the excluded week";
    EXPECT_EQ(store.events(moment(2025, 3, 18, 7), moment(2025, 3, 18, 9)).size(), 1u);
}

TEST(DesktopCalendars, WithoutTheDataServerTheICalendarSourcesStillServe) {
    PrivateCalendarServer server(false);
    ASSERT_TRUE(server.ok()) << server.error();
    auto desktop = std::make_shared<DesktopCalendars>();
    EXPECT_FALSE(desktop->enabledCalendars());
    EXPECT_TRUE(desktop->read(moment(2025, 3, 4), moment(2025, 3, 5)).empty());

    ICalendarStore nothing({}, nullptr, desktop);
    EXPECT_EQ(nothing.authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_FALSE(nothing.requestFullAccess());

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "work.ics", personalCalendar);
    ICalendarStore files({dir.path().string()}, nullptr, desktop);
    EXPECT_EQ(files.authorizationStatus(), AuthorizationStatus::fullAccess);
    EXPECT_TRUE(files.requestFullAccess());
    auto events = files.events(moment(2025, 3, 4, 9), moment(2025, 3, 4, 12));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].details->title, "Planning");
}

// The application's event loop is the main thread's default context: making, using and releasing
// the desktop calendars runs none of its events, which could otherwise reach objects being torn
// down.
TEST(DesktopCalendars, TheirCallsAndReleaseRunNoneOfTheApplicationsEvents) {
    PrivateCalendarServer server(true, personalCalendar);
    ASSERT_TRUE(server.ok()) << server.error();
    bool ran = false;
    const guint pending = g_idle_add(
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ran);
    {
        DesktopCalendars desktop;
        ASSERT_TRUE(desktop.enabledCalendars());
        EXPECT_TRUE(desktop.refresh());
        EXPECT_FALSE(desktop.read(moment(2025, 3, 4, 7), moment(2025, 3, 4, 12)).empty());
    }
    EXPECT_FALSE(ran);
    if (!ran) g_source_remove(pending);
}
