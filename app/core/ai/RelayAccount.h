#pragma once
// The relay account: AI and speech requests sent through a relay server with a device token
// instead of the user's own keys. Stateless; everything is read anew at each call.

#include <optional>
#include <string>

namespace ostrel {

class RelayAccount {
public:
    RelayAccount() = delete;

    // The relay server's base address: the setting "relayURL" when stored (an empty one means
    // none), else the application's "TreliskRelayURL".
    static std::optional<std::string> baseURL();
    // "useRelay" is on, a base address exists and a device token is stored (an empty one counts).
    static bool isActive();
    // The invite code that comes with the application ("TreliskInvite"), when not empty.
    static std::optional<std::string> defaultInvite();
};

}  // namespace ostrel
