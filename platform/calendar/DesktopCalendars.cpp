#include "platform/calendar/DesktopCalendars.h"

#include <libecal/libecal.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "platform/log/Log.h"

namespace platform::calendar {

namespace {

const log::Logger& desktopLogger() {
    static const log::Logger instance("calendar");
    return instance;
}

// A calendar on the network may take a moment to come online; a local one is there at once.
constexpr guint32 kConnectSeconds = 3;

std::string messageOf(GError* error) {
    std::string message = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";

std::string secondsText(std::chrono::milliseconds deadline) {
    const auto tenths = (deadline.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// Whether the session bus has the data server's registry, running or to be started: without it
// the registry's client would wait for it to appear.
bool registryOnBus(std::string& why, std::chrono::milliseconds deadline) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        why = messageOf(error);
        return false;
    }
    auto ask = [bus, deadline](const char* method, GVariant* arguments, const GVariantType* type) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, arguments, type, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                           static_cast<gint>(deadline.count()), nullptr,
                                           nullptr);
    };
    bool found = false;
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        GVariant* reply = ask(method, nullptr, G_VARIANT_TYPE("(as)"));
        if (!reply) continue;
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        while (!found && g_variant_iter_next(names, "&s", &name)) found = std::string_view(name) == kRegistryName;
        g_variant_iter_free(names);
        g_variant_unref(reply);
        if (found) break;
    }
    g_object_unref(bus);
    if (!found) why = "the session bus has no calendar registry (is evolution-data-server installed?)";
    return found;
}

// The enabled calendars that can hold invites: the birthdays the data server makes of the
// address book hold none (all-day events only) and would start the address book's service.
struct SourceList {
    GList* list = nullptr;
    explicit SourceList(ESourceRegistry* registry) {
        list = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* s = list; s;) {
            GList* next = s->next;
            auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(E_SOURCE(s->data), E_SOURCE_EXTENSION_CALENDAR));
            const gchar* name = backend ? e_source_backend_get_backend_name(backend) : nullptr;
            if (name && std::string_view(name) == "contacts") {
                g_object_unref(s->data);
                list = g_list_delete_link(list, s);
            }
            s = next;
        }
    }
    ~SourceList() { g_list_free_full(list, g_object_unref); }
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;
};

}  // namespace

// The data server's objects keep the thread's default main context of their making and run it,
// for one while they are released. The application's event loop is the default context of the
// main thread, so they are made and used on a context of their own: no call and no destructor of
// theirs runs the application's events (a refresh amid its teardown, say).
class OwnContext {
public:
    explicit OwnContext(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~OwnContext() { g_main_context_pop_thread_default(context_); }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

private:
    GMainContext* context_;
};

// What the data server's objects are: made, used and released on the asker's thread only.
struct DesktopCalendars::State {
    GMainContext* context = g_main_context_new();
    ESourceRegistry* registry = nullptr;
    std::map<std::string, ECalClient*> clients;  // by source uid

    ~State() {
        {
            OwnContext own(context);
            dropClients();
            if (registry) g_object_unref(registry);
        }
        g_main_context_unref(context);
    }

    void dropClients() {
        for (auto& [uid, client] : clients) g_object_unref(client);
        clients.clear();
    }
};

// The thread that asks the data server, one question at a time, each within the deadline.
struct DesktopCalendars::Asker {
    Asker(std::chrono::milliseconds limit, Clock time)
        : deadline(limit), clock(std::move(time)), thread([this] { run(); }) {}

    ~Asker() {
        {
            std::lock_guard guard(mutex);
            stopping = true;
            if (inFlight) g_cancellable_cancel(inFlight);
        }
        wake.notify_all();
        thread.join();
    }

    // Queues `question` for the asker's thread: its answer, to come. A question still queued
    // when the calendars are released is dropped (its answer is a broken promise).
    template <class R>
    std::future<R> post(std::function<R(State&)> question) {
        auto task = std::make_shared<std::packaged_task<R(State&)>>(std::move(question));
        auto answer = task->get_future();
        {
            std::lock_guard guard(mutex);
            questions.push_back([task](State& state) { (*task)(state); });
        }
        wake.notify_one();
        return answer;
    }

    // Runs `question` on the asker's thread and waits for its answer.
    template <class R>
    R ask(std::function<R(State&)> question) {
        return post(std::move(question)).get();
    }

    // Queues a question to the registry (with the calendars' opening, for a refresh): until it
    // is answered the calendars count as answering.
    template <class R>
    std::future<R> postToRegistry(std::function<R(State&)> question) {
        {
            std::lock_guard guard(mutex);
            ++registryQuestions;
        }
        return post<R>([this, question = std::move(question)](State& state) {
            struct Answered {
                Asker& asker;
                ~Answered() {
                    std::lock_guard guard(asker.mutex);
                    --asker.registryQuestions;
                }
            } answered{*this};
            return question(state);
        });
    }

    // Runs one call to the data server with a cancellable that fires at `limit`, or when
    // the calendars are released: whether it was cut off.
    bool withinDeadline(std::chrono::milliseconds limit, const std::function<void(GCancellable*)>& call) {
        GCancellable* cancellable = g_cancellable_new();
        {
            std::lock_guard guard(mutex);
            inFlight = cancellable;
            if (stopping) g_cancellable_cancel(cancellable);
        }
        std::mutex timerMutex;
        std::condition_variable timerWake;
        bool answered = false;
        std::thread timer([&] {
            std::unique_lock lock(timerMutex);
            if (!timerWake.wait_for(lock, limit, [&] { return answered; })) g_cancellable_cancel(cancellable);
        });
        call(cancellable);
        {
            std::lock_guard guard(timerMutex);
            answered = true;
        }
        timerWake.notify_one();
        timer.join();
        {
            std::lock_guard guard(mutex);
            inFlight = nullptr;
        }
        const bool cut = g_cancellable_is_cancelled(cancellable);
        g_object_unref(cancellable);
        return cut;
    }

    void connectRegistry(State& state) {
        if (state.registry) g_object_unref(state.registry);
        state.registry = nullptr;
        state.dropClients();
        std::string why;
        if (!registryOnBus(why, kRegistryDeadline)) {
            desktopLogger().info("No desktop calendar registry: " + why);
            remember(std::nullopt);
            return;
        }
        GError* error = nullptr;
        const bool cut = withinDeadline(kRegistryDeadline, [&](GCancellable* cancellable) {
            state.registry = e_source_registry_new_sync(cancellable, &error);
        });
        if (!state.registry) {
            desktopLogger().info("No desktop calendar registry: " +
                                 (cut ? "it did not answer within " + secondsText(kRegistryDeadline) : messageOf(error)));
            if (cut && error) g_error_free(error);
            remember(std::nullopt);
            return;
        }
        g_signal_connect(state.registry, "source-changed", G_CALLBACK(&Asker::sourceChanged), this);
        SourceList sources(state.registry);
        remember(g_list_length(sources.list));
    }

    // The registry's word that a calendar changed: one resting after a time-out is asked again.
    // Runs on the asker's thread, as the calendars' context is run before each question.
    static void sourceChanged(ESourceRegistry*, ESource* source, gpointer self) {
        if (const gchar* uid = e_source_get_uid(source)) static_cast<Asker*>(self)->timedOut.erase(uid);
    }

    // Whether the calendar is resting after a time-out: it is skipped at once.
    bool resting(const std::string& uid) {
        auto it = timedOut.find(uid);
        if (it == timedOut.end()) return false;
        if (clock() - it->second < kTimedOutRest) return true;
        timedOut.erase(it);
        return false;
    }

    void rest(const std::string& uid) {
        timedOut[uid] = clock();
        desktopLogger().info("Desktop calendar " + uid + " is skipped for " + std::to_string(kTimedOutRest.count()) +
                             " minutes, or until it changes");
    }

    // The client of an enabled calendar, opened on first use; null when it cannot be opened in time.
    ECalClient* clientOf(State& state, ESource* source) {
        const std::string uid = e_source_get_uid(source);
        if (resting(uid)) return nullptr;
        if (auto it = state.clients.find(uid); it != state.clients.end()) return it->second;
        GError* error = nullptr;
        EClient* client = nullptr;
        const bool cut = withinDeadline(deadline, [&](GCancellable* cancellable) {
            client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds, cancellable,
                                               &error);
        });
        if (!client) {
            desktopLogger().error("Desktop calendar " + uid +
                                  (cut ? " did not open within " + secondsText(deadline) + ": skipped"
                                       : " could not be opened: " + messageOf(error)));
            if (cut && error) g_error_free(error);
            if (cut) rest(uid);
            return nullptr;
        }
        auto* calendar = E_CAL_CLIENT(client);
        state.clients.emplace(uid, calendar);
        return calendar;
    }

    // The calendar's events that `query` selects, as one calendar with the time zones they name;
    // nothing when it cannot be read in time.
    std::optional<std::string> readCalendar(ECalClient* client, const std::string& uid, const std::string& query) {
        GSList* components = nullptr;
        GError* error = nullptr;
        bool read = false;
        const bool cut = withinDeadline(deadline, [&](GCancellable* cancellable) {
            read = e_cal_client_get_object_list_sync(client, query.c_str(), &components, cancellable, &error);
        });
        if (!read || cut) {
            desktopLogger().error("Desktop calendar " + uid +
                                  (cut ? " did not answer within " + secondsText(deadline) + ": skipped"
                                       : " could not be read: " + messageOf(error)));
            if (cut && error) g_error_free(error);
            if (cut) rest(uid);
            g_slist_free_full(components, g_object_unref);
            return std::nullopt;
        }
        std::string events;
        std::set<std::string> zoneIDs;
        for (GSList* c = components; c; c = c->next) {
            auto* component = I_CAL_COMPONENT(c->data);
            gchar* text = i_cal_component_as_ical_string(component);
            if (text) events += text;
            g_free(text);
            for (ICalProperty* p = i_cal_component_get_first_property(component, I_CAL_ANY_PROPERTY); p;
                 p = i_cal_component_get_next_property(component, I_CAL_ANY_PROPERTY)) {
                if (ICalParameter* tzid = i_cal_property_get_first_parameter(p, I_CAL_TZID_PARAMETER)) {
                    if (const gchar* id = i_cal_parameter_get_tzid(tzid)) zoneIDs.insert(id);
                    g_object_unref(tzid);
                }
                g_object_unref(p);
            }
        }
        g_slist_free_full(components, g_object_unref);
        // The zones the events name, each asked for within the deadline: one that does not come
        // leaves its times to the reader's own zones.
        std::string zones;
        for (const auto& id : zoneIDs) {
            ICalTimezone* zone = nullptr;
            GError* zoneError = nullptr;
            bool found = false;
            const bool zoneCut = withinDeadline(deadline, [&](GCancellable* cancellable) {
                found = e_cal_client_get_timezone_sync(client, id.c_str(), &zone, cancellable, &zoneError);
            });
            if (zoneError) g_error_free(zoneError);
            if (zoneCut) {
                desktopLogger().error("Desktop calendar " + uid + " did not give its time zone " + id + " within " +
                                      secondsText(deadline));
                // Its other zones would cost as long: this reading goes on without them.
                rest(uid);
                break;
            }
            if (!found || !zone) continue;
            if (ICalComponent* vtimezone = i_cal_timezone_get_component(zone)) {
                gchar* text = i_cal_component_as_ical_string(vtimezone);
                if (text) zones += text;
                g_free(text);
                g_object_unref(vtimezone);
            }
        }
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ostrel//Desktop calendars//EN\r\n" + zones + events +
               "END:VCALENDAR\r\n";
    }

    void remember(std::optional<std::size_t> count) {
        std::lock_guard guard(mutex);
        asked = true;
        enabled = count;
    }

    void run() {
        State state;
        OwnContext own(state.context);
        for (;;) {
            std::function<void(State&)> question;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !questions.empty(); });
                if (stopping) break;
                question = std::move(questions.front());
                questions.pop_front();
            }
            // What the registry has told since (a calendar's change) is heard before the question.
            while (g_main_context_iteration(state.context, FALSE)) {
            }
            question(state);
        }
    }

    const std::chrono::milliseconds deadline;  // of a calendar's questions
    const Clock clock;
    std::map<std::string, std::chrono::steady_clock::time_point> timedOut;  // by source uid; the asker's thread only
    std::mutex mutex;  // the questions, the answer kept and the call in flight; never held across a call
    std::condition_variable wake;
    std::deque<std::function<void(State&)>> questions;
    bool stopping = false;
    GCancellable* inFlight = nullptr;
    bool asked = false;
    std::optional<std::size_t> enabled;
    int registryQuestions = 0;  // queued or being answered
    std::thread thread;  // last: it starts once the rest is made
};

DesktopCalendars::DesktopCalendars(std::chrono::milliseconds calendarDeadline, Clock clock)
    : asker_(std::make_unique<Asker>(calendarDeadline, std::move(clock))) {}

DesktopCalendars::~DesktopCalendars() = default;

std::optional<std::size_t> DesktopCalendars::enabledCalendars() {
    {
        std::lock_guard guard(asker_->mutex);
        if (asker_->asked) return asker_->enabled;
    }
    return asker_->postToRegistry<std::optional<std::size_t>>([this](State& state) {
        if (!asker_->asked) asker_->connectRegistry(state);
        std::lock_guard guard(asker_->mutex);
        return asker_->enabled;
    }).get();
}

bool DesktopCalendars::refresh() { return startRefresh().get(); }

bool DesktopCalendars::answering() {
    std::lock_guard guard(asker_->mutex);
    return asker_->registryQuestions > 0;
}

std::future<bool> DesktopCalendars::startRefresh() {
    return asker_->postToRegistry<bool>([this](State& state) {
        asker_->connectRegistry(state);
        if (!state.registry) return false;
        SourceList sources(state.registry);
        bool opened = false;
        for (GList* s = sources.list; s; s = s->next)
            opened = asker_->clientOf(state, E_SOURCE(s->data)) != nullptr || opened;
        return opened;
    });
}

std::vector<std::string> DesktopCalendars::read(TimePoint start, TimePoint end) {
    auto isoDate = [](TimePoint t) {
        gchar* text = isodate_from_time_t(std::chrono::system_clock::to_time_t(t));
        std::string out = text ? text : "";
        g_free(text);
        return out;
    };
    // A day's margin each side: the server reads a zone it does not know (one named without its
    // VTIMEZONE) as UTC, while the reader of the text knows it. The reader keeps the span exact.
    const auto margin = std::chrono::hours(24);
    const std::string query = "(occur-in-time-range? (make-time \"" + isoDate(start - margin) + "\") (make-time \"" +
                              isoDate(end + margin) + "\"))";
    return asker_->ask<std::vector<std::string>>([this, query](State& state) {
        std::vector<std::string> texts;
        bool asked;
        {
            std::lock_guard guard(asker_->mutex);
            asked = asker_->asked;
        }
        if (!asked) asker_->connectRegistry(state);
        if (!state.registry) return texts;
        SourceList sources(state.registry);
        for (GList* s = sources.list; s; s = s->next) {
            ECalClient* client = asker_->clientOf(state, E_SOURCE(s->data));
            if (!client) continue;
            if (auto text = asker_->readCalendar(client, e_source_get_uid(E_SOURCE(s->data)), query))
                texts.push_back(std::move(*text));
        }
        return texts;
    });
}

}  // namespace platform::calendar
