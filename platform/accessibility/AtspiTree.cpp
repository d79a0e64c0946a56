// The AT-SPI tree spoken over D-Bus with GDBus: connections are thread-safe and every call is a
// plain synchronous request with a time-out, so a walk on a worker thread needs no main loop and
// reads no stale cache. Only getters are ever called.
#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include "platform/accessibility/AccessibilityTree.h"

namespace platform::accessibility {

namespace {

// Interface that GetRole and GetChildren are called on; its name is also the first argument when
// the Name and Description properties are fetched.
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
// Object path AT-SPI uses for a reference to no object; elementsOf drops references that carry it.
constexpr const char* nullPath = "/org/a11y/atspi/null";

// Owns one GVariant reference and drops it at scope end, so the early returns below need no
// clean-up. The constructor takes over the reference without adding one, so pass only values the
// caller owns, such as a call's reply or the result of g_variant_get_child_value. Null is allowed
// and means the call failed.
struct VariantRef {
    GVariant* v = nullptr;
    explicit VariantRef(GVariant* value) : v(value) {}
    ~VariantRef() {
        if (v) g_variant_unref(v);
    }
    // A copy would release the same reference twice.
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
    explicit operator bool() const { return v != nullptr; }
};

// Folds AT-SPI's many roles into the few that callers tell apart: a frame, a plain window and a
// dialog all count as Role::window. An unlisted number becomes Role::other, so a new role never
// makes an element unreadable.
Role roleOf(guint32 role) {
    switch (role) {
    case ATSPI_ROLE_APPLICATION: return Role::application;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG: return Role::window;
    case ATSPI_ROLE_DOCUMENT_WEB: return Role::webArea;
    case ATSPI_ROLE_PUSH_BUTTON: return Role::button;
    case ATSPI_ROLE_MENU_BAR: return Role::menuBar;
    default: return Role::other;
    }
}

// Turns an array of (bus name, object path) pairs into elements. Null references are left out, so
// the result can be shorter than the list and a position in it need not match the application's
// own child index.
std::vector<Element> elementsOf(GVariant* list) {
    std::vector<Element> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const char* bus = nullptr;
    const char* path = nullptr;
    // The & in the format borrows both strings from the list instead of copying them; push_back
    // makes the copies, so the elements outlive the reply.
    while (g_variant_iter_next(&iter, "(&s&o)", &bus, &path))
        if (bus[0] != '\0' && std::string_view(path) != nullPath) out.push_back({bus, path});
    return out;
}

class AtspiTree final : public AccessibilityTree {
public:
    explicit AtspiTree(int timeout) : timeout_(timeout) {}
    ~AtspiTree() override {
        if (bus_) g_object_unref(bus_);
    }

    // Three things must hold: a session bus, an IsEnabled property that is true, and an
    // accessibility bus that accepts a connection. The last is tried only after the switch reads
    // true.
    bool isEnabled() override {
        GDBusConnection* session = sessionBus();
        if (!session) return false;
        // Without auto-start, asking about the switch does not itself launch the accessibility
        // service; if nobody owns the name the call fails and the answer is false.
        VariantRef reply(g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_, nullptr, nullptr));
        g_object_unref(session);
        if (!reply) return false;
        // Properties.Get answers with a tuple holding a variant, so the value is unwrapped twice:
        // "(v)" to "v", then "v" to the boolean. The type is checked because g_variant_get_boolean
        // accepts nothing else.
        VariantRef value(g_variant_get_child_value(reply.v, 0));
        VariantRef inner(g_variant_get_variant(value.v));
        if (!g_variant_is_of_type(inner.v, G_VARIANT_TYPE_BOOLEAN) || !g_variant_get_boolean(inner.v)) return false;
        GDBusConnection* bus = connection();
        if (!bus) return false;
        g_object_unref(bus);
        return true;
    }

    // The registry's root object has one child per registered application. A failure on one
    // application costs only the detail concerned: its process id stays 0 or its name stays empty,
    // and it is still listed.
    std::vector<Application> applications() override {
        std::vector<Application> apps;
        GDBusConnection* bus = connection();
        if (!bus) return apps;
        VariantRef reply(call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", accessibleInterface,
                              "GetChildren", nullptr, "(a(so))"));
        if (reply) {
            VariantRef list(g_variant_get_child_value(reply.v, 0));
            for (auto& root : elementsOf(list.v)) {
                Application app;
                app.root = root;
                // The bus daemon itself knows which process owns a connection, so this works even
                // when the application does not answer. It must be the accessibility bus's daemon,
                // as the names in the list belong to that bus.
                VariantRef pid(call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", g_variant_new("(s)", root.bus.c_str()), "(u)"));
                if (pid) {
                    guint32 value = 0;
                    g_variant_get(pid.v, "(u)", &value);
                    app.processId = static_cast<int>(value);
                }
                if (auto name = stringProperty(bus, root, "Name")) app.name = *name;
                apps.push_back(std::move(app));
            }
        }
        g_object_unref(bus);
        return apps;
    }

    // Every request of every element goes out before any answer is awaited, so a batch costs
    // about one round trip instead of four per element.
    std::vector<std::optional<Attributes>> readMany(const std::vector<Element>& elements) override {
        // Starts with none for every element, so the result lines up with the input even when
        // there is no connection or an element fails.
        std::vector<std::optional<Attributes>> out(elements.size());
        GDBusConnection* bus = connection();
        if (!bus) return out;
        struct Batch;
        // Where one answer lands. The callback gets only this pointer, so the slot also leads back
        // to the batch whose counter it lowers.
        struct Slot {
            Batch* batch;
            GVariant* reply = nullptr;
        };
        struct Batch {
            GDBusConnection* bus;
            int outstanding = 0;
            std::vector<Slot> slots;  // four per element: role, name, description, children
        };
        // Sized in full before the first request because GDBus holds pointers to the slots until
        // the answers arrive; growing the vector later would leave those pointers dangling.
        Batch batch{bus, 0, std::vector<Slot>(elements.size() * 4, Slot{nullptr})};
        // GDBus delivers an answer to the context that was the thread's default when the call was
        // made. A private one, pushed before the first send, lets this thread run the callbacks
        // itself, without a main loop and without dispatching anyone else's events. It also means
        // the counter needs no lock.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        auto send = [&](std::size_t slot, const Element& e, const char* interface, const char* method, GVariant* args,
                        const char* replyType) {
            batch.slots[slot].batch = &batch;
            ++batch.outstanding;
            g_dbus_connection_call(
                bus, e.bus.c_str(), e.path.c_str(), interface, method, args, G_VARIANT_TYPE(replyType),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* s = static_cast<Slot*>(data);
                    // A failed or timed-out call yields null here and still counts as answered, so
                    // one silent application cannot keep the loop below waiting beyond its
                    // time-out.
                    s->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    --s->batch->outstanding;
                },
                &batch.slots[slot]);
        };
        // Element i owns slots 4i to 4i+3: element 2 has its role in slot 8, name in 9,
        // description in 10 and children in 11. The unpacking loop below relies on the same
        // layout.
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            send(4 * i, e, accessibleInterface, "GetRole", nullptr, "(u)");
            send(4 * i + 1, e, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", accessibleInterface, "Name"), "(v)");
            send(4 * i + 2, e, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", accessibleInterface, "Description"), "(v)");
            send(4 * i + 3, e, accessibleInterface, "GetChildren", nullptr, "(a(so))");
        }
        while (batch.outstanding > 0) g_main_context_iteration(context, TRUE);
        // Reached only when nothing is outstanding, which matters because batch lives on this
        // stack frame and the callbacks write into it. The pop has to come before the context is
        // released.
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // All four replies get an owner before the role is tested, so skipping an element
            // still releases the others.
            VariantRef role(batch.slots[4 * i].reply);
            VariantRef name(batch.slots[4 * i + 1].reply);
            VariantRef description(batch.slots[4 * i + 2].reply);
            VariantRef children(batch.slots[4 * i + 3].reply);
            // The role decides whether an element counts as read. A missing name, description or
            // child list only leaves that field empty.
            if (!role) continue;
            Attributes a;
            guint32 value = 0;
            g_variant_get(role.v, "(u)", &value);
            a.role = roleOf(value);
            a.name = stringOf(name.v);
            a.description = stringOf(description.v);
            if (children) {
                VariantRef list(g_variant_get_child_value(children.v, 0));
                a.children = elementsOf(list.v);
            }
            out[i] = std::move(a);
        }
        g_object_unref(bus);
        return out;
    }

    // The same result as one entry of readMany, but with four requests made one after another;
    // prefer readMany for several elements. The role is asked first, so an element that is gone
    // costs one failed call and not four.
    std::optional<Attributes> read(const Element& element) override {
        GDBusConnection* bus = connection();
        if (!bus) return std::nullopt;
        std::optional<Attributes> result;
        VariantRef role(call(bus, element.bus, element.path, accessibleInterface, "GetRole", nullptr, "(u)"));
        if (role) {
            Attributes a;
            guint32 value = 0;
            g_variant_get(role.v, "(u)", &value);
            a.role = roleOf(value);
            a.name = stringProperty(bus, element, "Name");
            a.description = stringProperty(bus, element, "Description");
            VariantRef children(call(bus, element.bus, element.path, accessibleInterface, "GetChildren", nullptr, "(a(so))"));
            // A failed call leaves children as none, while an element without children gets an
            // empty vector; callers can tell the two apart.
            if (children) {
                VariantRef list(g_variant_get_child_value(children.v, 0));
                a.children = elementsOf(list.v);
            }
            result = std::move(a);
        }
        g_object_unref(bus);
        return result;
    }

private:
    // One blocking request. Returns a reference the caller must release, hence the VariantRef
    // around each use, or null for any failure, including a reply whose type is not replyType.
    // GDBus takes over args when they come fresh from g_variant_new, so callers do not release
    // them.
    GVariant* call(GDBusConnection* bus, const std::string& name, const std::string& path, const char* interface,
                   const char* method, GVariant* args, const char* replyType) {
        return g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, args,
                                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_,
                                           nullptr, nullptr);
    }

    std::optional<std::string> stringProperty(GDBusConnection* bus, const Element& element, const char* property) {
        VariantRef reply(call(bus, element.bus, element.path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", accessibleInterface, property), "(v)"));
        return stringOf(reply.v);
    }

    // The text inside a "(v)" reply; none when there is no reply or it holds no text.
    static std::optional<std::string> stringOf(GVariant* reply) {
        // Lets callers pass the reply of a failed call straight in.
        if (!reply) return std::nullopt;
        VariantRef value(g_variant_get_child_value(reply, 0));
        VariantRef inner(g_variant_get_variant(value.v));
        if (!g_variant_is_of_type(inner.v, G_VARIANT_TYPE_STRING)) return std::nullopt;
        return std::string(g_variant_get_string(inner.v, nullptr));
    }

    // The session bus; a closed one must not end the process.
    static GDBusConnection* sessionBus() {
        // This connection is shared by the whole process, so the caller releases only its own
        // reference and never closes it. GDBus sets exit-on-close on it by default, which would
        // end the process with the bus.
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (session) g_dbus_connection_set_exit_on_close(session, FALSE);
        return session;
    }

    // The accessibility bus, connected on first use and again after it closed; a new reference.
    GDBusConnection* connection() {
        // Held while connecting too, so threads arriving together share one connection instead of
        // each opening their own; the others wait meanwhile.
        std::lock_guard guard(mutex_);
        if (bus_ && g_dbus_connection_is_closed(bus_)) {
            g_object_unref(bus_);
            bus_ = nullptr;
        }
        if (!bus_) {
            GDBusConnection* session = sessionBus();
            if (!session) return nullptr;
            // Auto-start is allowed here, unlike in the other calls, so asking for the address may
            // launch the accessibility bus.
            VariantRef reply(g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                         "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                         G_DBUS_CALL_FLAGS_NONE, timeout_, nullptr, nullptr));
            g_object_unref(session);
            if (!reply) return nullptr;
            const char* address = nullptr;
            // Borrowed from reply, which has to stay alive until the connection below is made.
            g_variant_get(reply.v, "(&s)", &address);
            // A bus reached by address needs both flags: one to authenticate as a client, the
            // other to register with the message bus and get a name there.
            bus_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (!bus_) return nullptr;
            g_dbus_connection_set_exit_on_close(bus_, FALSE);
        }
        // The caller's own reference keeps the connection alive even if another thread finds it
        // closed and drops bus_ in the meantime. Every successful call must be paired with
        // g_object_unref.
        return G_DBUS_CONNECTION(g_object_ref(bus_));
    }

    int timeout_;
    std::mutex mutex_;
    GDBusConnection* bus_ = nullptr;
};

}  // namespace

std::unique_ptr<AccessibilityTree> makeAtspiTree(int timeoutMilliseconds) {
    return std::make_unique<AtspiTree>(timeoutMilliseconds);
}

}  // namespace platform::accessibility
