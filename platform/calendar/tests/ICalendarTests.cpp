#include <gtest/gtest.h>

#include <atomic>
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
    EXPECT_EQ(e.details->title, "Weekly sync, team");
    EXPECT_EQ(e.start, utc(2025, 3, 4, 10));
    EXPECT_EQ(e.end, utc(2025, 3, 4, 11));
    EXPECT_FALSE(e.allDay);
    EXPECT_EQ(e.details->status, EventStatus::confirmed);
    EXPECT_EQ(e.details->url, "https://example.com/event");
    EXPECT_EQ(e.details->location, "https://meet.google.com/abc-defg-hij");
    EXPECT_EQ(e.details->notes, "Agenda line\nsecond line");
    ASSERT_TRUE(e.details->organizer);
    EXPECT_EQ(e.details->organizer->name, "Rasa Petraite");
    EXPECT_EQ(e.details->organizer->url, "mailto:rasa@example.com");
    ASSERT_TRUE(e.details->attendees);
    ASSERT_EQ(e.details->attendees->size(), 2u);
    EXPECT_EQ((*e.details->attendees)[0], (Participant{"Jonas", "mailto:Jonas@Example.com"}));
    EXPECT_EQ((*e.details->attendees)[1], (Participant{std::nullopt, "MAILTO:room@example.com"}));
}

TEST(ICalendarParser, MissingPartsStayAbsentAndEmptyTitleStaysEmpty) {
    auto text = calendar(
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250304T100000Z\r\nDURATION:PT45M\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:\r\nDTSTART:20250304T120000Z\r\nSTATUS:CANCELLED\r\nEND:VEVENT\r\n");
    auto events = parseAround(text, utc(2025, 3, 4), utc(2025, 3, 5));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].details->title);
    EXPECT_EQ(events[0].end - events[0].start, minutes(45));
    EXPECT_FALSE(events[0].details->attendees);
    EXPECT_FALSE(events[0].details->organizer);
    EXPECT_FALSE(events[0].details->notes);
    EXPECT_EQ(events[1].details->title, "");
    EXPECT_EQ(events[1].details->status, EventStatus::canceled);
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
    EXPECT_EQ(events[0].details->title, "Stand-up");
    EXPECT_EQ(events[2].details->title, "Stand-up moved");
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
    EXPECT_EQ(events[0].details->title, "first");
    EXPECT_EQ(events[1].details->title, "second");
    EXPECT_EQ(events[2].details->title, "remote");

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

namespace {

// A calendar of `count` events that recur every second since 1970: ~90 bytes each.
std::string secondlyCalendar(int count) {
    std::string body;
    for (int i = 0; i < count; ++i)
        body += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
                "\r\nSUMMARY:Tick\r\nDTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n";
    return calendar(body);
}

}  // namespace

// A published calendar can describe millions of occurrences in a few kilobytes: reading one
// costs its window and the bounds, and the occurrences of an event share its texts.
TEST(ICalendarParser, ASecondlyCalendarIsExpandedWithinTheBounds) {
    const std::string text = secondlyCalendar(400);
    ASSERT_GT(text.size(), 34'000u);
    const TimePoint now = utc(2025, 3, 4, 10);
    ReadWork work;
    // The window the invite lookup asks for: three hours before to twenty minutes after.
    auto events = parseICalendar(text, now - seconds(10'800), now + seconds(1'200), kFileLimits, &work);
    EXPECT_EQ(events.size(), kFileLimits.occurrences);
    EXPECT_EQ(work.occurrences, events.size());
    EXPECT_LE(work.steps, kFileLimits.steps);
    EXPECT_EQ(work.events, 400u);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].details, events[1].details) << "one copy of the texts per event";
    EXPECT_EQ(events[0].details->title, "Tick");
    EXPECT_EQ(events[0].start, now - seconds(10'800));

    // Counted rules from long ago are walked from their start, but only within the bounds.
    std::string counted;
    for (int i = 0; i < 200; ++i)
        counted += "BEGIN:VEVENT\r\nUID:c" + std::to_string(i) +
                   "\r\nDTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY;COUNT=2000000000\r\nEND:VEVENT\r\n";
    parseICalendar(calendar(counted), now, now + hours(1), kFileLimits, &work);
    EXPECT_LE(work.steps, kFileLimits.steps);
}

// Rules that would make the recurrence library walk for minutes inside one step are not
// expanded: their event keeps its first occurrence. Zone rules other than yearly ones are dropped.
TEST(ICalendarParser, RulesThatWouldWalkForEverKeepTheirFirstOccurrence) {
    const std::string rules[] = {"FREQ=SECONDLY;BYMONTH=1", "FREQ=SECONDLY;BYSECOND=60", "FREQ=MINUTELY;BYYEARDAY=366",
                                 "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "FREQ=HOURLY;BYMONTHDAY=31;BYMONTH=4"};
    for (const auto& rule : rules) {
        auto text = calendar("BEGIN:VEVENT\r\nUID:w\r\nDTSTART:20250201T000000Z\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n");
        ReadWork work;
        auto events = parseICalendar(text, utc(2025, 1, 1), utc(2025, 12, 31), kFileLimits, &work);
        ASSERT_EQ(events.size(), 1u) << rule;
        EXPECT_EQ(events[0].start, utc(2025, 2, 1)) << rule;
        EXPECT_EQ(work.steps, 0u) << rule;
    }
    auto zoned = calendar(
        "BEGIN:VTIMEZONE\r\nTZID:Wild\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0200\r\nRRULE:FREQ=SECONDLY\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Wild:20250304T120000\r\nEND:VEVENT\r\n");
    auto events = parseICalendar(zoned, utc(2025, 3, 4), utc(2025, 3, 5));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].start, utc(2025, 3, 4, 10));
}

// One logical line of megabytes is read in time linear in its length.
TEST(ICalendarParser, AVeryLongLineIsReadWhole) {
    const std::string notes(4u << 20, 'n');
    auto text = calendar("BEGIN:VEVENT\r\nUID:l\r\nDTSTART:20250304T100000Z\r\nDESCRIPTION:" + notes +
                         "\r\nSUMMARY:folded\r\n  title\r\nEND:VEVENT\r\n");
    auto events = parseICalendar(text, utc(2025, 3, 4), utc(2025, 3, 5));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].details->notes, notes);
    EXPECT_EQ(events[0].details->title, "folded title");
}

// A refresh over many files stays within its own bounds, and an address is read no further
// than a calendar file may be long.
TEST(ICalendarStore, ARefreshAndAnAddressStayWithinTheirBounds) {
    testsupport::TempDir dir;
    for (int i = 0; i < 4; ++i) testsupport::writeFile(dir / ("s" + std::to_string(i) + ".ics"), secondlyCalendar(400));
    ICalendarStore files({dir.path().string()});
    const TimePoint now = utc(2025, 3, 4, 10);
    EXPECT_EQ(files.events(now - hours(3), now + minutes(20)).size(), kRefreshLimits.occurrences);

    testsupport::LocalHttpServer server;
    std::atomic<std::size_t> sent{0};
    server.route("GET", "/endless.ics", [&](const testsupport::HttpRequest&) {
        testsupport::HttpResponse response;
        response.contentType = "text/calendar";
        response.stream = [&](testsupport::HttpSink& sink) {
            const std::string chunk = "X-FILLER:" + std::string(65'000, 'x') + "\r\n";
            while (sent < (200u << 20)) {
                if (!sink.write(chunk)) return false;
                sent += chunk.size();
            }
            return true;
        };
        return response;
    });
    ICalendarStore address({server.baseUrl() + "/endless.ics"});
    EXPECT_TRUE(address.events(now, now + hours(1)).empty());
    EXPECT_LT(sent.load(), 100u << 20) << "the reading stopped at the limit";
}

namespace {

// A zone of a real calendar, written from its first year: summer time from the last Sunday of
// March, winter time from the last Sunday of October, as Vilnius keeps them.
std::string yearlyZone(const std::string& tzid, const std::string& firstYear) {
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:" + firstYear + "0325T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
           "BEGIN:STANDARD\r\nDTSTART:" + firstYear + "1028T040000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\n"
           "RRULE:FREQ=YEARLY;BYDAY=SU;BYMONTHDAY=25,26,27,28,29,30,31;BYMONTH=10\r\nEND:STANDARD\r\n"
           "END:VTIMEZONE\r\n";
}

std::string zonedEvent(const std::string& tzid, const std::string& start) {
    return "BEGIN:VEVENT\r\nUID:" + start + "\r\nDTSTART;TZID=" + tzid + ":" + start + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
}

// `count` values of one property, one a line: "RDATE:..." or "EXDATE;VALUE=DATE:...".
std::string dateLines(const std::string& name, int count, TimePoint first, seconds apart, bool dates) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const auto t = first + i * apart;
        const year_month_day ymd(floor<days>(t));
        const hh_mm_ss clock(floor<seconds>(t - floor<days>(t)));
        char value[32];
        if (dates)
            std::snprintf(value, sizeof value, "%04d%02u%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
        else
            std::snprintf(value, sizeof value, "%04d%02u%02uT%02d%02d%02dZ", int(ymd.year()), unsigned(ymd.month()),
                          unsigned(ymd.day()), int(clock.hours().count()), int(clock.minutes().count()),
                          int(clock.seconds().count()));
        out += name + ":" + value + "\r\n";
    }
    return out;
}

// A zone of `bytes` or so whose parts hold thousands of properties that reading drops: RRULEs
// after the one it keeps, and RDATEs past the first few thousand. Every change keeps +02:00.
std::string zoneWithDroppedProperties(std::size_t bytes) {
    std::string rules = "BEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\n"
                        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n";
    std::string dates = "BEGIN:DAYLIGHT\r\nDTSTART:16010601T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\n";
    for (int i = 0; rules.size() + dates.size() < bytes; ++i) {
        rules += "RRULE:FREQ=DAILY;INTERVAL=" + std::to_string(i % 97 + 1) + "\r\n";
        dates += "RDATE:" + std::to_string(1700 + i % 300) + "0101T000000\r\n";
    }
    return "BEGIN:VTIMEZONE\r\nTZID:Long\r\n" + rules + "END:STANDARD\r\n" + dates + "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

}  // namespace

// Zones are read at the offsets their rules give in the window, however long ago the rules
// start, however their rules end, and with one change a year counted as such.
TEST(ICalendarParser, ZoneRulesFromLongAgoGiveTheWindowsOffsets) {
    const std::string ended =
        "BEGIN:VTIMEZONE\r\nTZID:Ended\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=20100328T010000Z\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20091025T010000Z\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\n";  // summer time kept for good from 2010
    const std::string counted =
        "BEGIN:VTIMEZONE\r\nTZID:Counted\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16011028T040000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;COUNT=2000000000\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010325T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=2000000000\r\nEND:DAYLIGHT\r\n"
        "END:VTIMEZONE\r\n";
    struct Case {
        std::string zone, tzid, start;
        TimePoint expected;
    };
    const Case cases[] = {
        {yearlyZone("Old", "1601"), "Old", "20250304T120000", utc(2025, 3, 4, 10)},
        {yearlyZone("Old", "1601"), "Old", "20250704T120000", utc(2025, 7, 4, 9)},
        {yearlyZone("Old", "1601"), "Old", "20251026T023000", utc(2025, 10, 25, 23, 30)},  // the day of the change
        {yearlyZone("Old", "1601"), "Old", "20251026T043000", utc(2025, 10, 26, 2, 30)},
        {yearlyZone("New", "2030"), "New", "20250704T120000", utc(2025, 7, 4, 10)},  // before its first change
        {ended, "Ended", "20250104T120000", utc(2025, 1, 4, 10)},
        {counted, "Counted", "20250704T120000", utc(2025, 7, 4, 9)},
        {counted, "Counted", "20251204T120000", utc(2025, 12, 4, 10)},
    };
    for (const auto& c : cases) {
        ReadWork work;
        auto events = parseICalendar(calendar(c.zone + zonedEvent(c.tzid, c.start)), c.expected - hours(1),
                                     c.expected + hours(1), kFileLimits, &work);
        ASSERT_EQ(events.size(), 1u) << c.tzid << " " << c.start;
        EXPECT_EQ(events[0].start, c.expected) << c.tzid << " " << c.start;
        EXPECT_LE(work.steps, 1'000u) << c.tzid << ": each rule costs its years at most";
    }
    // A time far past the window is read at the offset of its day in the years the zone was
    // expanded for, not by expanding the zone up to its year.
    auto far = parseICalendar(calendar(yearlyZone("Old", "1601") +
                                       "BEGIN:VEVENT\r\nUID:far\r\nDTSTART;TZID=Old:20250704T120000\r\n"
                                       "DTEND;TZID=Old:22000104T120000\r\nEND:VEVENT\r\n"),
                              utc(2025, 7, 4), utc(2025, 7, 5));
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].end, utc(2200, 1, 4, 10));
}

// Hostile calendars, as small as they can be made: a zone whose rule changes every day since
// 1601 (the library would expand each change up to this year), and an event with a hundred
// thousand RDATEs and forty thousand EXDATEs. Each is read, within its steps, and the other
// events of the file are still read.
TEST(ICalendarParser, HostileZonesAndDateListsStayWithinTheSteps) {
    const std::string everyDay =
        "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=SU,MO,TU,WE,TH,FR,SA;COUNT=2000000000";
    std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Hostile\r\n"
                       "BEGIN:DAYLIGHT\r\nDTSTART:16010102T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
                       "RRULE:" + everyDay + "\r\nEND:DAYLIGHT\r\n";
    for (int i = 0; i < 4; ++i)
        zone += "BEGIN:STANDARD\r\nDTSTART:16010601T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\n"
                "RRULE:FREQ=YEARLY;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA;BYMONTHDAY=1,2,3,4,5,6,7,8\r\nEND:STANDARD\r\n";
    zone += "END:VTIMEZONE\r\n";
    ReadWork work;
    auto zoned = parseICalendar(calendar(zone + zonedEvent("Hostile", "20250704T120000")), utc(2025, 7, 4),
                                utc(2025, 7, 5), kFileLimits, &work);
    ASSERT_EQ(zoned.size(), 1u);
    EXPECT_EQ(zoned[0].start, utc(2025, 7, 4, 10)) << "the daily changes are not expanded: the zone keeps +02:00";
    EXPECT_LE(work.steps, kFileLimits.steps);

    const TimePoint first = utc(2025, 1, 1, 9);
    const std::string lists =
        "BEGIN:VEVENT\r\nUID:lists\r\nSUMMARY:Lists\r\nDTSTART:20250101T090000Z\r\nDURATION:PT30M\r\n" +
        dateLines("RDATE", 100'000, first, hours(1), false) +
        dateLines("EXDATE;VALUE=DATE", 40'000, utc(1900, 1, 1), days(1), true) + "END:VEVENT\r\n";
    const std::string plain = "BEGIN:VEVENT\r\nUID:plain\r\nSUMMARY:Plain\r\nDTSTART:20250102T090000Z\r\nEND:VEVENT\r\n";
    auto events = parseICalendar(calendar(lists + plain), utc(2025, 1, 1), utc(2036, 1, 1), kFileLimits, &work);
    ASSERT_EQ(events.size(), 1u) << "an event whose EXDATEs are not all read is left out";
    EXPECT_EQ(events[0].details->title, "Plain");
    EXPECT_LE(work.steps, kFileLimits.steps);

    // Without EXDATEs, the first RDATE values are taken, up to a few thousand.
    const std::string many = "BEGIN:VEVENT\r\nUID:many\r\nDTSTART:20250101T090000Z\r\nDURATION:PT30M\r\n" +
                             dateLines("RDATE", 5'000, first + hours(1), hours(1), false) +
                             "EXDATE;VALUE=DATE:20250102\r\nEND:VEVENT\r\n";
    events = parseICalendar(calendar(many), utc(2025, 1, 1), utc(2036, 1, 1));
    ASSERT_EQ(events.size(), 1u + 3'000u - 24u) << "the start, 3,000 RDATEs, less the 24 on the excluded day";
    EXPECT_EQ(events[0].start, first);
    EXPECT_EQ(events[12].start, utc(2025, 1, 1, 21));
    EXPECT_EQ(events[13].start, utc(2025, 1, 2, 22)) << "the 2nd of January is excluded in local time (UTC+2)";
    EXPECT_EQ(events.back().start, first + hours(3'000));
}

// Zones of a reviewer's shapes (720 KB and 1.4 MB of properties that reading drops) are read, and
// read right: the properties are taken out in one pass, not each with a walk of the whole list.
TEST(ICalendarParser, ZonesWithTensOfThousandsOfDroppedPropertiesAreRead) {
    for (const std::size_t bytes : {720'000u, 1'400'000u}) {
        SCOPED_TRACE(bytes);
        const std::string text = calendar(zoneWithDroppedProperties(bytes) + zonedEvent("Long", "20250704T120000"));
        ASSERT_GE(text.size(), bytes);
        ReadWork work;
        const auto events = parseICalendar(text, utc(2025, 7, 4), utc(2025, 7, 5), kFileLimits, &work);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].start, utc(2025, 7, 4, 10));
        EXPECT_LE(work.steps, kFileLimits.steps);
    }
}

namespace {

// 16 MB of zone rules: in one part, or one rule to a part. Every rule is a plain yearly one.
std::string zoneRules(std::size_t bytes, bool onePart) {
    const std::string head = "BEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\n";
    std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Rules\r\n";
    if (onePart) zone += head;
    for (int i = 0; zone.size() < bytes; ++i) {
        if (!onePart) zone += head;
        zone += "RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(i % 12 + 1) + ";BYDAY=-1SU\r\n";
        if (!onePart) zone += "END:STANDARD\r\n";
    }
    return zone + (onePart ? "END:STANDARD\r\n" : "") + "END:VTIMEZONE\r\n";
}

}  // namespace

// The library is never given what the reading drops of a zone: 16 MB of zone rules are read from
// a text of some kilobytes, at the zone's offset, and leave the steps to the calendar's events.
TEST(ICalendarParser, SixteenMegabytesOfZoneRulesAreLeftOutBeforeTheLibraryBuildsThem) {
    const std::string daily =
        "BEGIN:VEVENT\r\nUID:daily\r\nDTSTART;TZID=Rules:20250101T120000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
    for (const bool onePart : {true, false}) {
        SCOPED_TRACE(onePart ? "one part" : "a rule to a part");
        const std::string text = calendar(zoneRules(16u << 20, onePart) + daily);
        ReadWork work;
        const auto events = parseICalendar(text, utc(2025, 7, 4), utc(2025, 7, 6), kFileLimits, &work);
        EXPECT_LT(work.builtBytes, std::size_t(1) << 20);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].start, utc(2025, 7, 5, 10));
    }
    // A real calendar is given whole.
    const std::string real = calendar(yearlyZone("Old", "1601") + zonedEvent("Old", "20250704T120000"));
    ReadWork work;
    ASSERT_EQ(parseICalendar(real, utc(2025, 7, 4), utc(2025, 7, 5), kFileLimits, &work).size(), 1u);
    EXPECT_EQ(work.builtBytes, real.size());
}

// A zone part's RDATE values are counted one by one, on one line or on many, folded or not: the
// first 3,000 are kept either way. Past them, the winter time of 2020 is left out.
TEST(ICalendarParser, ZoneDateValuesPastTheFirstThousandsAreLeftOutHoweverTheyAreWritten) {
    std::vector<std::string> values;
    for (int i = 0; i < 3'000; ++i) values.push_back(std::to_string(1700 + i / 12) + "0101T000000");
    values.push_back("20200101T000000");
    auto join = [&](const std::string& separator) {
        std::string out;
        for (std::size_t i = 0; i < values.size(); ++i) out += (i ? separator : "") + values[i];
        return out;
    };
    const std::string part =
        "BEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\n";
    const std::string summer = "BEGIN:DAYLIGHT\r\nDTSTART:19500101T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
                               "END:DAYLIGHT\r\n";
    const std::string ways[] = {
        "RDATE:" + join("\r\nRDATE:") + "\r\n",
        "RDATE:" + join(",") + "\r\n",
        "RDATE:" + join(",\r\n ") + "\r\n",
    };
    for (const auto& rdates : ways) {
        const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Dates\r\n" + part + rdates + "END:STANDARD\r\n" + summer +
                                 "END:VTIMEZONE\r\n";
        const auto events = parseICalendar(calendar(zone + zonedEvent("Dates", "20250704T120000")), utc(2025, 7, 4),
                                           utc(2025, 7, 5));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].start, utc(2025, 7, 4, 9)) << "summer time since 1950";
    }
}

// A line may be folded anywhere, inside its name too: a zone whose end is written so still ends
// there, and the weekly rule of the event after it is kept.
TEST(ICalendarParser, AZoneEndFoldedInsideItsNameEndsTheZone) {
    std::string zone = yearlyZone("Old", "1601");
    zone.replace(zone.rfind("END:VTIMEZONE"), 3, "EN\r\n D");
    const std::string weekly =
        "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART:20250701T120000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n";
    const auto events = parseICalendar(calendar(zone + weekly), utc(2025, 7, 1), utc(2025, 7, 20));
    EXPECT_EQ(events.size(), 3u);
}
