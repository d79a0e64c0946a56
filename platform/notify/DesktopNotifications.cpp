/*
 * Delivers notifications to the desktop's server through blocking D-Bus calls made on a serial
 * executor. A post is copied into the queue and sent from there; the first send opens the bus
 * connection and asks once whether bodies are read as markup. The id the server returns is kept
 * per identifier, so that a later post can replace the earlier one. Connection and ids are touched
 * only on the executor, which is why they need no lock.
 */
#include <gio/gio.h>

#include "platform/concurrency/SerialExecutor.h"
#include "platform/log/Log.h"
#include "platform/notify/NotificationCenter.h"

namespace platform::notify {

namespace {

const log::Logger& notifyLogger() {
    static const log::Logger instance("notifications");
    return instance;
}

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Also bounds how long one unanswered call can hold up the posts queued behind it, and with them
// flush() and the destructor.
constexpr int kCallTimeoutMs = 5000;

// D-Bus strings must be valid UTF-8. Invalid bytes are replaced by U+FFFD, so a damaged title or
// body can still be sent.
std::string validUTF8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// Takes ownership of the error: the message is copied before the error is freed, and the caller
// must not use it again. Null is accepted.
std::string errorText(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

struct DesktopNotifications::Connection {
    GDBusConnection* bus = nullptr;
    bool bodyMarkup = false;
    ~Connection() {
        if (bus) g_object_unref(bus);
    }
};

DesktopNotifications::DesktopNotifications(std::string applicationName, std::optional<std::string> busAddress)
    : applicationName_(std::move(applicationName)),
      busAddress_(std::move(busAddress)),
      executor_(std::make_unique<SerialExecutor>("notifications")) {}

DesktopNotifications::~DesktopNotifications() {
    // Posts still queued go out first; the connection is closed on the thread that used it.
    executor_->sync([this] { connection_.reset(); });
    executor_.reset();
}

void DesktopNotifications::add(const Notification& notification) {
    // Captures the notification by value, because the caller's object may be gone when the task
    // runs. The raw this stays valid since the destructor drains the queue first.
    executor_->post([this, notification] { send(notification); });
}

void DesktopNotifications::flush() {
    // The executor runs tasks in order, so an empty task finishes only after everything posted
    // before it.
    executor_->sync([] {});
}

void DesktopNotifications::send(const Notification& notification) {
    if (!connection_) {
        GError* error = nullptr;
        GDBusConnection* bus =
            busAddress_ ? g_dbus_connection_new_for_address_sync(
                              busAddress_->c_str(),
                              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                              nullptr, nullptr, &error)
                        : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            notifyLogger().error("No session bus for notifications: " + errorText(error));
            return;  // tried again at the next post
        }
        connection_ = std::make_unique<Connection>();
        connection_->bus = bus;
        // Servers that read markup in the body need its special characters escaped.
        GVariant* caps = g_dbus_connection_call_sync(bus, kService, kPath, kService, "GetCapabilities", nullptr,
                                                     G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                     nullptr, nullptr);
        // Without an answer bodyMarkup stays false and the notification is still attempted.
        if (caps) {
            GVariantIter* it = nullptr;
            const gchar* cap = nullptr;
            g_variant_get(caps, "(as)", &it);
            // "&s" borrows each string from caps, which is therefore released only after the loop.
            while (g_variant_iter_loop(it, "&s", &cap))
                if (g_strcmp0(cap, "body-markup") == 0) connection_->bodyMarkup = true;
            g_variant_iter_free(it);
            g_variant_unref(caps);
        }
    }

    std::string body = validUTF8(notification.body);
    // Runs after the UTF-8 repair, since the escaping expects valid text; "<b>" becomes
    // "&lt;b&gt;".
    if (connection_->bodyMarkup) {
        gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
        body = escaped;
        g_free(escaped);
    }
    auto known = serverIds_.find(notification.identifier);
    // An id of 0 asks the server for a new notification.
    const guint32 replaces = known == serverIds_.end() ? 0 : known->second;
    // Both stay empty. g_variant_new consumes the builders and the call takes the resulting
    // floating value, so neither is released here.
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_->bus, kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", applicationName_.c_str(), replaces, "", validUTF8(notification.title).c_str(),
                      body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        notifyLogger().info("Notification dropped: " + errorText(error));
        return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // Stored only after a reply, so a dropped post leaves the earlier id in place for the next
    // one.
    serverIds_[notification.identifier] = id;
}

}  // namespace platform::notify
