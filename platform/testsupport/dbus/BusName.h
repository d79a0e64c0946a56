#pragma once
// Waiting for a service on a private D-Bus session: readiness, not timing.

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace testsupport::dbus {

// A connection of our own to the message bus at `address`, or null with `error` (when given) set.
// The caller releases it with g_object_unref.
GDBusConnection* connectToBus(const std::string& address, std::string* error = nullptr);

struct NameWait {
    bool connected = false;  // false: no connection to the bus; `error` says why
    bool owned = false;
    std::string error;
};

// Waits, bounded (about ten seconds), until `name` has an owner on the bus at `address`; gives up
// early once `alive` (when given) says the process that should take the name has gone.
NameWait waitForName(const std::string& address, const std::string& name, const std::function<bool()>& alive = {});

}  // namespace testsupport::dbus
