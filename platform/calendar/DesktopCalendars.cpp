#include "platform/calendar/DesktopCalendars.h"

#include <libecal/libecal.h>

#include <map>
#include <string_view>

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

// Whether the session bus has the data server's registry, running or to be started: without it
// the registry's client would wait for it to appear.
bool registryOnBus(std::string& why) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        why = messageOf(error);
        return false;
    }
    auto ask = [bus](const char* method, GVariant* arguments, const GVariantType* type) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, arguments, type, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5'000, nullptr,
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

struct DesktopCalendars::State {
    GMainContext* context = g_main_context_new();
    ESourceRegistry* registry = nullptr;
    bool asked = false;
    std::map<std::string, ECalClient*> clients;  // by source uid

    ~State() {
        {
            OwnContext own(context);
            for (auto& [uid, client] : clients) g_object_unref(client);
            if (registry) g_object_unref(registry);
        }
        g_main_context_unref(context);
    }

    void dropClients() {
        for (auto& [uid, client] : clients) g_object_unref(client);
        clients.clear();
    }

    // The client of an enabled calendar, opened on first use; null when it cannot be opened.
    ECalClient* clientOf(ESource* source) {
        const std::string uid = e_source_get_uid(source);
        if (auto it = clients.find(uid); it != clients.end()) return it->second;
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds, nullptr,
                                                    &error);
        if (!client) {
            desktopLogger().error("Desktop calendar " + uid + " could not be opened: " + messageOf(error));
            return nullptr;
        }
        auto* calendar = E_CAL_CLIENT(client);
        clients.emplace(uid, calendar);
        return calendar;
    }
};

DesktopCalendars::DesktopCalendars() : state_(std::make_unique<State>()) {}

DesktopCalendars::~DesktopCalendars() = default;

void DesktopCalendars::connectRegistry() {
    state_->asked = true;
    if (state_->registry) g_object_unref(state_->registry);
    state_->registry = nullptr;
    state_->dropClients();
    std::string why;
    if (!registryOnBus(why)) {
        desktopLogger().info("No desktop calendar registry: " + why);
        return;
    }
    GError* error = nullptr;
    state_->registry = e_source_registry_new_sync(nullptr, &error);
    if (!state_->registry) desktopLogger().info("No desktop calendar registry: " + messageOf(error));
}

std::optional<std::size_t> DesktopCalendars::enabledCalendars() {
    std::lock_guard guard(mutex_);
    OwnContext own(state_->context);
    if (!state_->asked) connectRegistry();
    if (!state_->registry) return std::nullopt;
    SourceList sources(state_->registry);
    return g_list_length(sources.list);
}

bool DesktopCalendars::refresh() {
    std::lock_guard guard(mutex_);
    OwnContext own(state_->context);
    connectRegistry();
    if (!state_->registry) return false;
    SourceList sources(state_->registry);
    bool opened = false;
    for (GList* s = sources.list; s; s = s->next) opened = state_->clientOf(E_SOURCE(s->data)) != nullptr || opened;
    return opened;
}

std::vector<std::string> DesktopCalendars::read(TimePoint start, TimePoint end) {
    std::lock_guard guard(mutex_);
    OwnContext own(state_->context);
    if (!state_->asked) connectRegistry();
    std::vector<std::string> texts;
    if (!state_->registry) return texts;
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
    SourceList sources(state_->registry);
    for (GList* s = sources.list; s; s = s->next) {
        ECalClient* client = state_->clientOf(E_SOURCE(s->data));
        if (!client) continue;
        GSList* components = nullptr;
        GError* error = nullptr;
        if (!e_cal_client_get_object_list_sync(client, query.c_str(), &components, nullptr, &error)) {
            desktopLogger().error(std::string("Desktop calendar ") + e_source_get_uid(E_SOURCE(s->data)) +
                                  " could not be read: " + messageOf(error));
            continue;
        }
        // Each event as a calendar of its own, with the time zones it names.
        std::string text;
        for (GSList* c = components; c; c = c->next) {
            gchar* one = e_cal_client_get_component_as_string(client, I_CAL_COMPONENT(c->data));
            if (one) text += one;
            g_free(one);
        }
        g_slist_free_full(components, g_object_unref);
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace platform::calendar
