/*
 * Checks how CalendarService gains access and which invite it picks for a moment and a platform.
 * Calendar files and a local HTTP server feed the real iCalendar store, while two tests put in
 * small stores of their own to count or delay the access requests. A service made without a store
 * takes its sources from the standard UserDefaults or the desktop, so the tests that need one swap
 * those defaults first and put the former ones back at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core/calendar/CalendarService.h"
#include "platform/calendar/testing/PrivateCalendarServer.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using namespace ostrel;
using namespace std::chrono;

namespace {

// A UTC time on 4 March 2025: at(10, 0, 30) is 10:00:30 UTC whatever the machine's time zone.
Date at(int h, int m, int s = 0) { return sys_days(2025y / March / 4) + hours(h) + minutes(m) + seconds(s); }

std::string fixture(const std::string& name) {
    return testsupport::sourcePath("app/core/calendar/tests/fixtures/" + name).string();
}

// The service asks the store when it is made, so the tests using this need no requestAccess().
CalendarService serviceOver(const std::string& name) {
    return CalendarService(std::make_shared<platform::calendar::ICalendarStore>(std::vector{fixture(name)}));
}

}  // namespace

TEST(CalendarService, NotAuthorisedMakesNoQuery) {
    testsupport::LocalHttpServer server;
    CalendarService service(std::make_shared<platform::calendar::ICalendarStore>(
        std::vector{server.baseUrl() + "/calendar.ics"}));
    // Scripted once the service exists, so the refusal is left for requestAccess() rather than
    // spent on anything construction asks.
    server.scriptNext("GET", "/calendar.ics", testsupport::HttpResponse::text(403, ""));
    int changes = 0;
    service.observe([&] { ++changes; });
    service.requestAccess();
    EXPECT_FALSE(service.authorised());
    EXPECT_EQ(changes, 1);
    server.clearRequests();
    // The server now has a good calendar to give, so finding no invite can only come from the
    // refused access. The count was just cleared, and its staying at zero shows that findInvite()
    // gave up before asking the server.
    server.route("GET", "/calendar.ics", [](const testsupport::HttpRequest&) {
        return testsupport::HttpResponse::text(200, testsupport::readFile(fixture("window.ics")), "text/calendar");
    });
    EXPECT_FALSE(service.findInvite(Platform::zoom, at(10, 0)));
    EXPECT_EQ(server.requestCount(), 0u);

    service.requestAccess();
    EXPECT_TRUE(service.authorised());
    EXPECT_TRUE(service.findInvite(Platform::zoom, at(10, 0)));
}

TEST(CalendarService, NoConfiguredCalendarIsNotAuthorised) {
    // Without this the machine's own desktop calendars could authorise a service that has nothing
    // configured.
    platform::calendar::PrivateCalendarServer noDesktopCalendars(false);
    ASSERT_TRUE(noDesktopCalendars.ok()) << noDesktopCalendars.error();
    auto defaults = std::make_shared<platform::defaults::UserDefaults>(testsupport::TempDir().path() / "d.json");
    auto previous = platform::defaults::UserDefaults::setStandard(defaults);
    EXPECT_FALSE(CalendarService().authorised());
    defaults->set("calendarSources", nlohmann::json::array({fixture("window.ics")}));
    CalendarService configured;
    EXPECT_TRUE(configured.authorised());
    EXPECT_EQ(configured.findInvite(std::nullopt, at(10, 0))->title, "Planning");
    platform::defaults::UserDefaults::setStandard(previous);
}

// The application's service asks nothing when it is made (on the main thread): its first answer
// is the request the start makes in the background.
TEST(CalendarService, AskedLaterItAsksNothingUntilItsRequest) {
    // Counts the status query and the request in one number, so zero proves that neither was made,
    // and one that only one of them was.
    struct CountingStore : platform::calendar::EventStore {
        int asked = 0;
        platform::calendar::AuthorizationStatus authorizationStatus() override {
            ++asked;
            return platform::calendar::AuthorizationStatus::fullAccess;
        }
        bool requestFullAccess() override {
            ++asked;
            return true;
        }
        std::vector<platform::calendar::Event> events(platform::calendar::TimePoint, platform::calendar::TimePoint) override {
            return {};
        }
    };
    auto store = std::make_shared<CountingStore>();
    CalendarService later(store, CalendarService::FirstAnswer::fromRequestAccess);
    EXPECT_EQ(store->asked, 0);
    // Access is false until the first answer, although this store would grant it.
    EXPECT_FALSE(later.authorised());
    int changes = 0;
    later.observe([&] { ++changes; });
    later.requestAccess();
    EXPECT_EQ(store->asked, 1);
    EXPECT_TRUE(later.authorised());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(CalendarService(store).authorised()) << "asked at creation by default";
}

// The start's request waits for the desktop while the user adds a calendar file and asks again:
// the later request answers first, from the file, and the earlier one's answer, coming after it,
// does not take the access back.
TEST(CalendarService, AnEarlierRequestAnsweringLastLeavesTheLaterAnswer) {
    // Holds the first request until release is set and then refuses it; each later request is
    // granted at once.
    struct SlowThenQuickStore : platform::calendar::EventStore {
        std::mutex mutex;
        std::condition_variable changed;
        int requests = 0;
        bool release = false;
        platform::calendar::AuthorizationStatus authorizationStatus() override {
            return platform::calendar::AuthorizationStatus::notDetermined;
        }
        bool requestFullAccess() override {
            std::unique_lock lock(mutex);
            const bool first = ++requests == 1;
            changed.notify_all();
            if (!first) return true;
            // Waiting gives up the mutex, so the second request can get in while this one is held.
            changed.wait(lock, [&] { return release; });
            return false;
        }
        std::vector<platform::calendar::Event> events(platform::calendar::TimePoint, platform::calendar::TimePoint) override {
            return {};
        }
    };
    auto store = std::make_shared<SlowThenQuickStore>();
    CalendarService service(store, CalendarService::FirstAnswer::fromRequestAccess);
    int changes = 0;
    service.observe([&] { ++changes; });
    std::thread atStart([&] { service.requestAccess(); });
    {
        // Without this wait the main thread's request below could arrive first, become the held
        // one and never return, because release is set only after it.
        std::unique_lock lock(store->mutex);
        store->changed.wait(lock, [&] { return store->requests == 1; });
    }
    // This returns only if the service holds no lock that both requests need while the store keeps
    // the first one waiting.
    service.requestAccess();
    EXPECT_TRUE(service.authorised());
    {
        std::lock_guard guard(store->mutex);
        store->release = true;
    }
    store->changed.notify_all();
    // After the join the refusal has surely reached the service, so the checks below see its
    // effect: access stays, and the observer was called for the later request alone.
    atStart.join();
    EXPECT_TRUE(service.authorised());
    EXPECT_EQ(changes, 1);
    service.requestAccess();
    EXPECT_TRUE(service.authorised()) << "a new request answers again";
}

TEST(CalendarService, WindowBoundaries) {
    // An event from 10:00 to 11:00.
    struct Case {
        Date now;
        bool found;
    };
    // The window reaches from 15 minutes before the start to 30 minutes after the end, both ends
    // included: 9:45:00 and 11:30:00 are found, one second further out is not.
    for (auto [now, found] : {Case{at(9, 45, 0), true}, Case{at(9, 44, 59), false}, Case{at(11, 30, 0), true},
                              Case{at(11, 30, 1), false}}) {
        auto invite = serviceOver("window.ics").findInvite(Platform::meet, now);
        EXPECT_EQ(invite.has_value(), found) << iso8601String(now);
        if (invite) {
            EXPECT_EQ(invite->title, "Planning");
        }
    }
}

TEST(CalendarService, AllDayCancelledAndTooLateEventsAreNeverReturned) {
    auto service = serviceOver("excluded.ics");
    // Shows that the events are there to be found, so it is the service that leaves them out. At
    // 10:00 an event starting after 10:15 is too late, as the window opens 15 minutes before a
    // start.
    ASSERT_EQ(service.store()->events(at(7, 0), at(10, 20)).size(), 3u) << "the store reports all three";
    for (auto platform : {std::optional<Platform>(), std::optional<Platform>(Platform::meet)})
        EXPECT_FALSE(service.findInvite(platform, at(10, 0)));
}

TEST(CalendarService, PlatformAndLinkOutweighDistance) {
    auto service = serviceOver("zoom-or-nearer.ics");
    auto invite = service.findInvite(Platform::zoom, at(10, 0));
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->title, "Zoom sync");
    EXPECT_DOUBLE_EQ(CalendarService::score(*invite, Platform::zoom, at(10, 0)), 85.0);

    // Neither platform nor link is set here, so only distance counts, one point off per minute in
    // either direction: a start 30 seconds later gives -0.5, one 90 minutes earlier -90. An invite
    // without a platform loses nothing when one is asked for.
    MeetingInvite near;
    near.start = at(10, 0);
    EXPECT_DOUBLE_EQ(CalendarService::score(near, Platform::zoom, at(10, 0)), 0.0);
    near.start = at(10, 0, 30);
    EXPECT_DOUBLE_EQ(CalendarService::score(near, std::nullopt, at(10, 0)), -0.5);
    near.start = at(8, 30);
    EXPECT_DOUBLE_EQ(CalendarService::score(near, std::nullopt, at(10, 0)), -90.0);
}

TEST(CalendarService, TheCallsPlatformWinsAndTiesGoToTheStoresOrder) {
    auto service = serviceOver("meet-and-teams.ics");
    auto teams = service.findInvite(Platform::teams, at(10, 0));
    ASSERT_TRUE(teams);
    EXPECT_EQ(teams->title, "Vendor call");
    EXPECT_EQ(teams->platform, Platform::teams);
    // Without a platform only distance and link count: equal scores, the first one wins.
    auto none = service.findInvite(std::nullopt, at(10, 0));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->title, "Design review");
    // An invite's platform is never other, so asking for it favours none and the tie falls to the
    // first event as before.
    EXPECT_EQ(service.findInvite(Platform::other, at(10, 0))->title, "Design review");
}

// The desktop's personal calendar holds an invite with a meeting address: a recording of a call
// at its time takes it, with nothing configured.
TEST(CalendarService, AnInviteOfTheDesktopsCalendarMatchesARecordingOfItsTime) {
    // Noon in Vilnius is 10:00 UTC in early March. The doubled backslash writes iCalendar's own
    // escape for a line feed within the description, while the plain escapes end the lines of the
    // file.
    platform::calendar::PrivateCalendarServer desktop(
        true,
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ostrel tests//EN\r\n"
        "BEGIN:VEVENT\r\nUID:desk@example.com\r\nDTSTAMP:20250301T000000Z\r\nSUMMARY:Desk review\r\n"
        "DTSTART;TZID=Europe/Vilnius:20250304T120000\r\nDTEND;TZID=Europe/Vilnius:20250304T130000\r\n"
        "DESCRIPTION:Agenda first\\nJoin with Google Meet https://meet.google.com/abc-defg-hij\r\n"
        "ORGANIZER;CN=Rasa:mailto:rasa@example.com\r\nATTENDEE;CN=Jonas:mailto:jonas@example.com\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    auto defaults = std::make_shared<platform::defaults::UserDefaults>(testsupport::TempDir().path() / "d.json");
    auto previous = platform::defaults::UserDefaults::setStandard(defaults);
    CalendarService service;
    EXPECT_TRUE(service.authorised()) << "the desktop lists its personal calendar";
    service.requestAccess();
    EXPECT_TRUE(service.authorised());
    auto invite = service.findInvite(Platform::meet, at(10, 5));  // 12:05 in Vilnius
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->title, "Desk review");
    EXPECT_EQ(invite->joinURL, "https://meet.google.com/abc-defg-hij");
    EXPECT_EQ(invite->platform, Platform::meet);
    EXPECT_EQ(invite->start, at(10, 0));
    EXPECT_EQ(invite->organizer, "Rasa");
    EXPECT_EQ(invite->agenda, "Agenda first");
    ASSERT_EQ(invite->attendees.size(), 1u);
    EXPECT_EQ(invite->attendees[0].email, "jonas@example.com");
    EXPECT_FALSE(service.findInvite(Platform::meet, at(14, 0))) << "no invite an hour and a half after its end";
    platform::defaults::UserDefaults::setStandard(previous);
}
