#pragma once
// Where the relay server is and whether requests go through it: read anew at each call from the
// user defaults, the information dictionary and the keychain. The account itself (registration,
// status, endpoints) builds on this in the AI area.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class RelayConnection {
public:
    RelayConnection() = delete;

    // The keychain account of the device token the relay issues.
    static constexpr std::string_view tokenAccount = "relay-device-token";

    // The relay server's base address: the setting "relayURL" when stored (an empty one means
    // none), else the application's "TreliskRelayURL". The device token and every transcript go
    // there, so only https counts (plain http only to this machine's loopback address); any
    // other address counts as none.
    static std::optional<std::string> baseURL();
    // Whether an address is configured at all, usable or not.
    static bool hasConfiguredAddress();
    // "useRelay" is on, a base address exists and a device token is stored (an empty one counts).
    static bool isActive();
    // The invite code that comes with the application ("TreliskInvite"), when not empty.
    static std::optional<std::string> defaultInvite();
};

}  // namespace ostrel
