/*
 * Decides whether there is a relay server to talk to and at which address, from the user's
 * setting, the application's bundle and the keychain. baseURL() takes the configured text and lets
 * it through after a parse and a scheme check; isActive() builds on that result. Nothing is
 * cached, so a changed setting shows at the next call.
 */
#include "app/core/settings/RelayConnection.h"

#include "app/core/keychain/Keychain.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/Url.h"

namespace ostrel {

namespace {

// The configured text: the stored setting (an empty one hides the shipped address), else the
// application's.
std::optional<std::string> configuredAddress() {
    if (auto stored = platform::defaults::UserDefaults::standard()->string("relayURL")) {
        if (stored->empty()) return std::nullopt;
        return stored;
    }
    auto shipped = platform::bundle::Bundle::main()->string("TreliskRelayURL");
    if (!shipped || shipped->empty()) return std::nullopt;
    return shipped;
}

bool isSafeRelayAddress(const platform::http::Url& url) {
    if (url.host.empty()) return false;
    return url.scheme == "https" || (url.scheme == "http" && url.isLoopback());
}

}  // namespace

std::optional<std::string> RelayConnection::baseURL() {
    auto text = configuredAddress();
    if (!text) return std::nullopt;
    auto url = platform::http::Url::parse(*text);
    if (!url || !isSafeRelayAddress(*url)) return std::nullopt;
    // The text goes out as it was written, not rebuilt from the parsed parts, which serve just the
    // check.
    return text;
}

bool RelayConnection::hasConfiguredAddress() { return configuredAddress().has_value(); }

bool RelayConnection::isActive() {
    return platform::defaults::UserDefaults::standard()->boolean("useRelay") && baseURL() &&
           readKeychainItem(tokenAccount);
}

std::optional<std::string> RelayConnection::defaultInvite() {
    auto invite = platform::bundle::Bundle::main()->string("TreliskInvite");
    if (!invite || invite->empty()) return std::nullopt;
    return invite;
}

}  // namespace ostrel
