/*
 * Probes whether the services behind the microphone, the screen and accessibility answer right
 * now. Nothing is cached, and the exceptions caught from the sound server or the accessibility
 * tree become a plain no.
 */
#include "platform/permissions/Permissions.h"

#include <cstdlib>
#include <gio/gio.h>
#include <xcb/xcb.h>

namespace platform::permissions {

bool microphoneAvailable(audio::SoundServer& server) {
    try {
        return !server.inputDevices().empty();
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

bool screenCastPortal() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.portal.ScreenCast", "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

bool screenAvailable(std::optional<std::string> display) {
    const char* env = std::getenv("DISPLAY");
    // A given `display` wins over the environment, and an empty DISPLAY counts as unset.
    if (!display && env && *env) display = env;
    if (display) {
        xcb_connection_t* connection = xcb_connect(display->c_str(), nullptr);
        // xcb_connect returns an object even on failure, so the error has to be asked for and the
        // object still released.
        const bool ok = connection && !xcb_connection_has_error(connection);
        if (connection) xcb_disconnect(connection);
        if (ok) return true;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland && screenCastPortal();
}

bool accessibilityEnabled(accessibility::AccessibilityTree& tree) {
    try {
        return tree.isEnabled();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace platform::permissions
