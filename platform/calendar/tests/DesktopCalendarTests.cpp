// The desktop's calendars, read from a private Evolution Data Server on a private session bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <glib.h>
#include <libedataserver/libedataserver.h>

#include "platform/calendar/DesktopCalendars.h"
#include "platform/calendar/EventStore.h"
#include "platform/calendar/testing/PrivateCalendarServer.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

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

// A service of the data server as slow as it can be: the test takes its bus name first, so that
// every question to the service comes here, and answers none.
class SilentService {
public:
    static constexpr const char* registry = "org.gnome.evolution.dataserver.Sources5";
    static constexpr const char* calendarFactory = "org.gnome.evolution.dataserver.Calendar8";

    SilentService(const std::string& busAddress, const char* name) {
        connection_ = g_dbus_connection_new_for_address_sync(
            busAddress.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection_) return;
        g_dbus_connection_add_filter(connection_, &SilentService::filter, this, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (!reply) return;
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        owner_ = result == 1;  // the primary owner
    }
    ~SilentService() { close(); }

    bool owner() const { return owner_; }
    int questions() {
        std::lock_guard guard(mutex_);
        return questions_;
    }
    // Waits until a question has come.
    void waitForQuestion() {
        std::unique_lock lock(mutex_);
        asked_.wait(lock, [&] { return questions_ > 0; });
    }
    // Leaves the bus: the questions pending fail at once.
    void close() {
        if (!connection_) return;
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
    }

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        auto* factory = static_cast<SilentService*>(self);
        {
            std::lock_guard guard(factory->mutex_);
            ++factory->questions_;
        }
        factory->asked_.notify_all();
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* connection_ = nullptr;
    bool owner_ = false;
    std::mutex mutex_;
    std::condition_variable asked_;
    int questions_ = 0;
};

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

// A calendar the data server does not answer is skipped at the deadline with a warning, and the
// other sources still serve; while a question waits for the data server, neither the store's lock
// nor the registry's answer is held by it.
TEST(DesktopCalendars, ACalendarTheDataServerDoesNotAnswerIsSkippedAtTheDeadline) {
    PrivateCalendarServer server(true, personalCalendar);
    ASSERT_TRUE(server.ok()) << server.error();
    SilentService silent(server.busAddress(), SilentService::calendarFactory);
    ASSERT_TRUE(silent.owner());
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "work.ics", personalCalendar);

    {
        platform::log::ScopedCapture log;
        auto quick = std::make_shared<DesktopCalendars>(milliseconds(200));
        ASSERT_EQ(quick->enabledCalendars(), 1u) << "the registry answers";
        ICalendarStore store({dir.path().string()}, nullptr, quick);
        const auto events = store.events(moment(2025, 3, 4, 9), moment(2025, 3, 4, 12));
        ASSERT_EQ(events.size(), 1u) << "the file's event, once: the desktop's copy is skipped";
        EXPECT_EQ(events[0].details->title, "Planning");
        EXPECT_EQ(log.sink().matching("Desktop calendar system-calendar did not open within 0.2 s: skipped").size(), 1u);
        EXPECT_TRUE(store.requestFullAccess()) << "the file";
    }

    // A question the data server holds for as long as it likes (the deadline is far away): the
    // store and the registry's answer are free meanwhile.
    auto patient = std::make_shared<DesktopCalendars>(seconds(600));
    ASSERT_EQ(patient->enabledCalendars(), 1u);
    ICalendarStore store({dir.path().string()}, nullptr, patient);
    std::atomic<bool> read = false;
    std::thread reader([&] {
        (void)store.events(moment(2025, 3, 4, 9), moment(2025, 3, 4, 12));
        read = true;
    });
    silent.waitForQuestion();
    EXPECT_EQ(store.authorizationStatus(), AuthorizationStatus::fullAccess);
    EXPECT_EQ(patient->enabledCalendars(), 1u);
    EXPECT_FALSE(read) << "the question is still waiting for the data server";
    silent.close();
    reader.join();
    EXPECT_TRUE(read);
}

// The data server slow to start, as at login: a calendar file grants access and gives its events
// at once while the desktop is still being asked, and the desktop's calendars join once they
// have answered. First the registry does not answer, then the calendar factory.
TEST(DesktopCalendars, AFileIsAnsweredWhileTheDesktopIsStillAsked) {
    PrivateCalendarServer server(true, personalCalendar);
    ASSERT_TRUE(server.ok()) << server.error();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "work.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:file@example.com\r\n"
                           "SUMMARY:From the file\r\nDTSTART:20250304T093000Z\r\nDTEND:20250304T100000Z\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n");
    auto titles = [](const std::vector<Event>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.details->title.value_or(""));
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto from = moment(2025, 3, 4, 9), to = moment(2025, 3, 4, 12);
    {
        SilentService registry(server.busAddress(), SilentService::registry);
        ASSERT_TRUE(registry.owner());
        platform::log::ScopedCapture log;
        auto desktop = std::make_shared<DesktopCalendars>();
        ICalendarStore store({dir.path().string()}, nullptr, desktop);
        EXPECT_TRUE(store.requestFullAccess()) << "the file";
        registry.waitForQuestion();
        EXPECT_TRUE(desktop->answering());
        EXPECT_EQ(titles(store.events(from, to)), std::vector<std::string>{"From the file"});
        EXPECT_TRUE(log.sink().matching("No desktop calendar registry").empty())
            << "answered while the registry's question still waits";
        // The registry leaves: its question fails, and the desktop has no calendars to give.
        registry.close();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop->answering(); }));
        EXPECT_EQ(titles(store.events(from, to)), std::vector<std::string>{"From the file"});
    }

    SilentService factory(server.busAddress(), SilentService::calendarFactory);
    ASSERT_TRUE(factory.owner());
    auto desktop = std::make_shared<DesktopCalendars>(seconds(600));
    ICalendarStore store({dir.path().string()}, nullptr, desktop);
    EXPECT_TRUE(store.requestFullAccess()) << "the file";
    factory.waitForQuestion();
    EXPECT_TRUE(desktop->answering()) << "the personal calendar is being opened";
    EXPECT_EQ(titles(store.events(from, to)), std::vector<std::string>{"From the file"});
    // The factory leaves: the opening fails, and the next read opens the calendar through the
    // data server's own factory.
    factory.close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop->answering(); }));
    EXPECT_EQ(titles(store.events(from, to)), (std::vector<std::string>{"From the file", "Planning"}));
}

// A calendar whose data server did not answer costs its deadline once: it is skipped at once
// afterwards, until five minutes have passed or the registry tells of a change to it.
TEST(DesktopCalendars, ACalendarThatTimedOutRestsForFiveMinutesOrUntilItChanges) {
    PrivateCalendarServer server(true, personalCalendar);
    ASSERT_TRUE(server.ok()) << server.error();
    SilentService silent(server.busAddress(), SilentService::calendarFactory);
    ASSERT_TRUE(silent.owner());
    platform::log::ScopedCapture log;
    std::atomic<steady_clock::rep> ticks{0};
    auto desktop = std::make_shared<DesktopCalendars>(
        milliseconds(200), [&] { return steady_clock::time_point(steady_clock::duration(ticks.load())); });
    ASSERT_EQ(desktop->enabledCalendars(), 1u);
    auto later = [&](steady_clock::duration by) { ticks += by.count(); };
    auto cutOff = [&] { return log.sink().matching("system-calendar did not open within 0.2 s: skipped").size(); };
    const auto from = moment(2025, 3, 4, 9), to = moment(2025, 3, 4, 12);

    EXPECT_TRUE(desktop->read(from, to).empty());
    EXPECT_EQ(cutOff(), 1u);
    const int asked = silent.questions();
    for (const auto by : {steady_clock::duration(0), duration_cast<steady_clock::duration>(minutes(4) + seconds(59))}) {
        later(by);
        EXPECT_TRUE(desktop->read(from, to).empty());
        EXPECT_FALSE(desktop->refresh()) << "no calendar opened";
        EXPECT_EQ(cutOff(), 1u) << "skipped at once";
        EXPECT_EQ(silent.questions(), asked) << "the data server is not asked";
    }
    later(seconds(1));
    EXPECT_TRUE(desktop->read(from, to).empty());
    EXPECT_EQ(cutOff(), 2u) << "asked again after five minutes";
    EXPECT_GT(silent.questions(), asked);

    // A change of the calendar, told by the registry, ends its rest at once.
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_TRUE(registry) << (error ? error->message : "");
    ESource* source = e_source_registry_ref_source(registry, "system-calendar");
    ASSERT_TRUE(source);
    e_source_set_display_name(source, "Renamed");
    const bool written = e_source_write_sync(source, nullptr, &error);
    g_object_unref(source);
    g_object_unref(registry);
    ASSERT_TRUE(written) << (error ? error->message : "");
    EXPECT_TRUE(testsupport::waitUntil([&] {
        (void)desktop->read(from, to);
        return cutOff() == 3u;
    }));
}
