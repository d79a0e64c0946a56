/*
 * Opens a private connection to a message bus and asks the bus itself, over and over, whether a
 * name has an owner. The wait reports its outcome in a NameWait instead of throwing, and one
 * connection serves all its attempts.
 */
#include "platform/testsupport/dbus/BusName.h"

#include <gio/gio.h>

#include <chrono>
#include <thread>

namespace testsupport::dbus {

namespace {

bool nameHasOwner(GDBusConnection* bus, const char* name) {
    // A failed call or one without an answer within 2000 ms yields a null reply, which counts as
    // no owner, so the caller simply tries again.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

GDBusConnection* connectToBus(const std::string& address, std::string* error) {
    GError* gerror = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &gerror);
    if (!bus && error) *error = gerror ? gerror->message : "";
    if (gerror) g_error_free(gerror);
    return bus;
}

NameWait waitForName(const std::string& address, const std::string& name, const std::function<bool()>& alive) {
    NameWait wait;
    GDBusConnection* bus = connectToBus(address, &wait.error);
    if (!bus) return wait;
    wait.connected = true;
    // 400 attempts with 25 ms sleeps make 10 seconds, plus the time of the calls. Ownership is
    // asked before alive, so a name found owned is reported even if its process has just gone.
    for (int attempt = 0; attempt < 400; ++attempt) {
        wait.owned = nameHasOwner(bus, name.c_str());
        if (wait.owned || (alive && !alive())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return wait;
}

}  // namespace testsupport::dbus
