/*
 * Runs a private dbus-daemon and, on request, a python3-dbusmock notification service on it, then
 * reads back the calls that service recorded. The constructor works in a fixed order: start the
 * bus, read its address, start the mock with that address, wait for the service name. A step that
 * fails leaves a message in error_ and ends the setup, so callers check ok() before using the
 * address.
 */
#include "platform/notify/testing/MockNotificationDaemon.h"

#include <gio/gio.h>

#include <filesystem>

#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/dbus/BusName.h"

namespace platform::notify {

MockNotificationDaemon::MockNotificationDaemon(bool withDaemon) {
    // The address is printed to standard output, where readLine() picks it up; --nofork keeps the
    // daemon itself as the child process this object owns.
    bus_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    address_ = bus_->readLine().value_or("");
    if (address_.empty()) {
        error_ = "dbus-daemon did not start (is the package dbus installed?)";
        return;
    }
    // A bus without a notification service is a valid setup: error_ stays empty and ok() holds.
    if (!withDaemon) return;
    // Debian's interpreter is the one with python3-dbusmock, whatever else PATH offers.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    daemon_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{python, "-m", "dbusmock", "--template", "notification_daemon"},
        std::vector<std::pair<std::string, std::string>>{{"DBUS_SESSION_BUS_ADDRESS", address_}});
    // Until the mock owns the notification service's name, or has died.
    auto wait = testsupport::dbus::waitForName(address_, "org.freedesktop.Notifications",
                                               [this] { return daemon_->running(); });
    if (!wait.connected) {
        error_ = "cannot connect to the private bus";
        return;
    }
    if (!wait.owned) error_ = "the mock notification daemon did not start (is the package python3-dbusmock installed?)";
}

MockNotificationDaemon::~MockNotificationDaemon() {
    // The mock goes first, while the bus it is connected to still exists.
    daemon_.reset();
    bus_.reset();
}

// Opens its own connection for each query. A failed connection or call also yields an empty list,
// so an empty result alone does not prove that nothing was sent.
std::vector<MockNotificationDaemon::Call> MockNotificationDaemon::notifyCalls() const {
    std::vector<Call> calls;
    GDBusConnection* bus = testsupport::dbus::connectToBus(address_);
    if (!bus) return calls;
    // The reply is a list of (timestamp, method name, arguments), with each argument boxed in a
    // variant.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
                                                  G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  nullptr);
    if (reply) {
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* entry = g_variant_get_child_value(list, i);
            GVariant* method = g_variant_get_child_value(entry, 1);
            // The mock logs other methods too, such as GetCapabilities, which the sender calls
            // before its first Notify.
            if (g_strcmp0(g_variant_get_string(method, nullptr), "Notify") == 0) {
                GVariant* args = g_variant_get_child_value(entry, 2);
                // Unboxes argument k. The returned value carries a reference of its own, which the
                // caller has to release.
                auto arg = [&](gsize k) {
                    GVariant* boxed = g_variant_get_child_value(args, k);
                    GVariant* value = g_variant_get_variant(boxed);
                    g_variant_unref(boxed);
                    return value;
                };
                Call call;
                // Notify's arguments begin with application, replaced id, icon, title and body;
                // index 2, the icon, is skipped.
                GVariant* app = arg(0);
                GVariant* replaces = arg(1);
                GVariant* title = arg(3);
                GVariant* body = arg(4);
                call.applicationName = g_variant_get_string(app, nullptr);
                call.replacesId = g_variant_get_uint32(replaces);
                call.title = g_variant_get_string(title, nullptr);
                call.body = g_variant_get_string(body, nullptr);
                // Safe to release only now, after the borrowed strings have been copied into call.
                for (GVariant* v : {app, replaces, title, body}) g_variant_unref(v);
                g_variant_unref(args);
                calls.push_back(std::move(call));
            }
            g_variant_unref(method);
            g_variant_unref(entry);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return calls;
}

}  // namespace platform::notify
