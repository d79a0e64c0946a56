#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/calendar/EventStore.h"
#include "platform/calendar/ICalendarParser.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::calendar;
using namespace std::chrono;

namespace {

// The tests run with TZ=Europe/Vilnius: UTC+2 in winter, UTC+3 in summer.
TimePoint utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ostrel tests//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::vector<Event> parseAround(const std::string& text, TimePoint from, TimePoint to) {
    return parseICalendar(text, from, to);
}

}  // namespace

TEST(ICalendarParser, ReadsEveryFieldTheInviteUses) {
    auto text = calendar(
        "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Weekly sync\\, team\r\n"
        "DTSTART:20250304T100000Z\r\nDTEND:20250304T110000Z\r\nSTATUS:CONFIRMED\r\n"
        "URL:https://example.com/event\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\n"
        "DESCRIPTION:Agenda line\\nsecond line\r\n"
        "ORGANIZER;CN=Rasa Petraite:mailto:rasa@example.com\r\n"
        "ATTENDEE;CN=Jonas;ROLE=REQ-PARTICIPANT:mailto:Jonas@Example.com\r\n"
        "ATTENDEE:MAILTO:room@example.com\r\nEND:VEVENT\r\n");
    auto events = parseAround(text, utc(2025, 3, 4), utc(2025, 3, 5));
    ASSERT_EQ(events.size(), 1u);
    const Event& e = events[0];
    EXPECT_EQ(e.title, "Weekly sync, team");
    EXPECT_EQ(e.start, utc(2025, 3, 4, 10));
    EXPECT_EQ(e.end, utc(2025, 3, 4, 11));
    EXPECT_FALSE(e.allDay);
    EXPECT_EQ(e.status, EventStatus::confirmed);
    EXPECT_EQ(e.url, "https://example.com/event");
    EXPECT_EQ(e.location, "https://meet.google.com/abc-defg-hij");
    EXPECT_EQ(e.notes, "Agenda line\nsecond line");
    ASSERT_TRUE(e.organizer);
    EXPECT_EQ(e.organizer->name, "Rasa Petraite");
    EXPECT_EQ(e.organizer->url, "mailto:rasa@example.com");
    ASSERT_TRUE(e.attendees);
    ASSERT_EQ(e.attendees->size(), 2u);
    EXPECT_EQ((*e.attendees)[0], (Participant{"Jonas", "mailto:Jonas@Example.com"}));
    EXPECT_EQ((*e.attendees)[1], (Participant{std::nullopt, "MAILTO:room@example.com"}));
}

TEST(ICalendarParser, MissingPartsStayAbsentAndEmptyTitleStaysEmpty) {
    auto text = calendar(
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250304T100000Z\r\nDURATION:PT45M\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:\r\nDTSTART:20250304T120000Z\r\nSTATUS:CANCELLED\r\nEND:VEVENT\r\n");
    auto events = parseAround(text, utc(2025, 3, 4), utc(2025, 3, 5));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].title);
    EXPECT_EQ(events[0].end - events[0].start, minutes(45));
    EXPECT_FALSE(events[0].attendees);
    EXPECT_FALSE(events[0].organizer);
    EXPECT_FALSE(events[0].notes);
    EXPECT_EQ(events[1].title, "");
    EXPECT_EQ(events[1].status, EventStatus::canceled);
    EXPECT_EQ(events[1].end, events[1].start);
}

TEST(ICalendarParser, ZonedFloatingAndAllDayTimes) {
    auto text = calendar(
        "BEGIN:VEVENT\r\nUID:zoned\r\nDTSTART;TZID=America/New_York:20250704T090000\r\n"
        "DTEND;TZID=America/New_York:20250704T100000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:floating\r\nDTSTART:20250704T090000\r\nDTEND:20250704T093000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:day\r\nDTSTART;VALUE=DATE:20250704\r\nEND:VEVENT\r\n");
    auto events = parseAround(text, utc(2025, 7, 3), utc(2025, 7, 6));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].start, utc(2025, 7, 4, 13));  // EDT is UTC-4
    EXPECT_EQ(events[1].start, utc(2025, 7, 4, 6));   // local Vilnius summer time, UTC+3
    EXPECT_TRUE(events[2].allDay);
    EXPECT_EQ(events[2].start, utc(2025, 7, 3, 21));  // local midnight
    EXPECT_EQ(events[2].end - events[2].start, hours(24));
}

TEST(ICalendarParser, RecurringEventsExpandWithExceptionsAndModifiedOccurrences) {
    auto text = calendar(
        "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Stand-up\r\nDTSTART:20250101T090000Z\r\nDTEND:20250101T091500Z\r\n"
        "RRULE:FREQ=DAILY\r\nEXDATE:20250305T090000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Stand-up moved\r\nRECURRENCE-ID:20250306T090000Z\r\n"
        "DTSTART:20250306T100000Z\r\nDTEND:20250306T101500Z\r\nEND:VEVENT\r\n");
    auto events = parseAround(text, utc(2025, 3, 4), utc(2025, 3, 7, 23));
    ASSERT_EQ(events.size(), 3u) << "the 3rd ended before the window";
    EXPECT_EQ(events[0].start, utc(2025, 3, 4, 9));
    EXPECT_EQ(events[1].start, utc(2025, 3, 7, 9)) << "the 5th is excluded, the 6th is replaced";
    EXPECT_EQ(events[0].title, "Stand-up");
    EXPECT_EQ(events[2].title, "Stand-up moved");
    EXPECT_EQ(events[2].start, utc(2025, 3, 6, 10));
    EXPECT_EQ(events[2].end, utc(2025, 3, 6, 10, 15));
}

TEST(ICalendarParser, EndlessRulesAndGarbageEndWithoutHarm) {
    auto text = calendar(
        "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:19900101T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:nostart\r\nSUMMARY:No start\r\nEND:VEVENT\r\n");
    EXPECT_EQ(parseAround(text, utc(2025, 3, 4), utc(2025, 3, 4, 1)).size(), 3601u) << "every second, ends included";
    EXPECT_TRUE(parseAround("not a calendar", utc(2025, 3, 4), utc(2025, 3, 5)).empty());
    EXPECT_TRUE(parseAround("", utc(2025, 3, 4), utc(2025, 3, 5)).empty());
}

TEST(ICalendarStore, AccessFollowsTheConfiguredSources) {
    testsupport::TempDir dir;
    EXPECT_EQ(ICalendarStore({}).authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_FALSE(ICalendarStore({}).requestFullAccess());
    ICalendarStore missing({(dir / "none").string()});
    EXPECT_EQ(missing.authorizationStatus(), AuthorizationStatus::denied);
    EXPECT_FALSE(missing.requestFullAccess());
    ICalendarStore folder({dir.path().string()});
    EXPECT_EQ(folder.authorizationStatus(), AuthorizationStatus::fullAccess);
    EXPECT_TRUE(folder.requestFullAccess());
}

TEST(ICalendarStore, ReadsFolderFilesInNameOrderAndAddresses) {
    testsupport::TempDir dir;
    auto event = [](const char* uid, const char* start) {
        return calendar(std::string("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART:" + start +
                        "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n");
    };
    testsupport::writeFile(dir / "b.ics", event("second", "20250304T100000Z"));
    testsupport::writeFile(dir / "a.ics", event("first", "20250304T110000Z"));
    testsupport::writeFile(dir / "notes.txt", event("ignored", "20250304T100000Z"));
    testsupport::writeFile(dir / "c.ics", "garbage");

    testsupport::LocalHttpServer server;
    server.route("GET", "/cal.ics", [&](const testsupport::HttpRequest&) {
        return testsupport::HttpResponse::text(200, event("remote", "20250304T103000Z"), "text/calendar");
    });
    server.route("GET", "/gone.ics", [](const testsupport::HttpRequest&) {
        return testsupport::HttpResponse::text(404, "");
    });
    ICalendarStore store({dir.path().string(), server.baseUrl() + "/gone.ics", server.baseUrl() + "/cal.ics"});
    EXPECT_TRUE(store.requestFullAccess());
    auto events = store.events(utc(2025, 3, 4), utc(2025, 3, 5));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].title, "first");
    EXPECT_EQ(events[1].title, "second");
    EXPECT_EQ(events[2].title, "remote");

    ICalendarStore unreachable({server.baseUrl() + "/gone.ics"});
    EXPECT_EQ(unreachable.authorizationStatus(), AuthorizationStatus::fullAccess) << "a well-formed address";
    EXPECT_FALSE(unreachable.requestFullAccess()) << "but it cannot be read";
}

TEST(ICalendarParser, LongRunningRulesReachTheWindow) {
    struct Case {
        const char* start;
        const char* rule;
        TimePoint expected;
    };
    const Case cases[] = {
        {"DTSTART;TZID=Europe/Vilnius:20000103T110000", "RRULE:FREQ=WEEKLY;BYDAY=TU", utc(2025, 3, 4, 9)},
        {"DTSTART:20000103T110000", "RRULE:FREQ=DAILY", utc(2025, 3, 4, 9)},
        {"DTSTART:20200103T090000Z", "RRULE:FREQ=HOURLY;COUNT=300000", utc(2025, 3, 4, 9, 0)},
    };
    for (const auto& c : cases) {
        auto text = calendar(std::string("BEGIN:VEVENT\r\nUID:r\r\n") + c.start + "\r\nDURATION:PT20M\r\n" + c.rule +
                             "\r\nEND:VEVENT\r\n");
        auto events = parseAround(text, utc(2025, 3, 4, 9, 10), utc(2025, 3, 4, 9, 40));
        ASSERT_FALSE(events.empty()) << c.rule;
        EXPECT_EQ(events.back().start, c.expected) << c.rule;
    }
}
