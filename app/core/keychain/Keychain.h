#pragma once
// The application's secrets (provider keys, the relay device token, webhook secrets) as
// generic-password items of the service "com.trelisk.Ostrel", addressed by account name.
// Neither function throws; both may be called from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets/SecretStore.h"

namespace ostrel {

// The stored text; none when there is no item, it cannot be read or it is not valid UTF-8.
std::optional<std::string> readKeychainItem(std::string_view account);

// Whether a non-empty item is stored under `account`.
bool hasKeychainItem(std::string_view account);

// Stores `value`; none or the empty text deletes the item. A failure keeps the previous value,
// is logged and is returned.
platform::secrets::Status writeKeychainItem(std::string_view account, std::optional<std::string_view> value);

// The store behind both functions: the Secret Service unless replaced (tests). Returns the
// previous one.
std::shared_ptr<platform::secrets::SecretStore> keychainStore();
std::shared_ptr<platform::secrets::SecretStore> setKeychainStore(std::shared_ptr<platform::secrets::SecretStore> store);

}  // namespace ostrel
