#include "app/core/ai/RelayAccount.h"

#include "app/core/keychain/Keychain.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel {

std::optional<std::string> RelayAccount::baseURL() {
    if (auto stored = platform::defaults::UserDefaults::standard()->string("relayURL")) {
        if (stored->empty()) return std::nullopt;
        return stored;
    }
    auto shipped = platform::bundle::Bundle::main()->string("TreliskRelayURL");
    if (!shipped || shipped->empty()) return std::nullopt;
    return shipped;
}

bool RelayAccount::isActive() {
    return platform::defaults::UserDefaults::standard()->boolean("useRelay") && baseURL() &&
           readKeychainItem("relay-device-token");
}

std::optional<std::string> RelayAccount::defaultInvite() {
    auto invite = platform::bundle::Bundle::main()->string("TreliskInvite");
    if (!invite || invite->empty()) return std::nullopt;
    return invite;
}

}  // namespace ostrel
