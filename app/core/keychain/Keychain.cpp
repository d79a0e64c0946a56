/*
 * Reads, writes and deletes secrets by account name through one replaceable process-wide store,
 * which is created on first use. Callers take a shared pointer to the store under a lock and then
 * work on it outside the lock. Failures are logged with the account name and the status code,
 * without the secret.
 */
#include "app/core/keychain/Keychain.h"

#include <unicode/utf8.h>

#include <mutex>

#include "app/core/foundation/App.h"
#include "platform/log/Log.h"

namespace ostrel {

namespace {

const platform::log::Logger& keychainLogger() {
    static const platform::log::Logger instance("keychain");
    return instance;
}

// Guards the slot below; storeSlot() may only be used while this is held.
std::mutex storeMutex;
std::shared_ptr<platform::secrets::SecretStore>& storeSlot() {
    static std::shared_ptr<platform::secrets::SecretStore> slot;
    return slot;
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i past one sequence and sets c negative if it is ill-formed, truncated ones
        // included.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<platform::secrets::SecretStore> keychainStore() {
    std::lock_guard lock(storeMutex);
    auto& slot = storeSlot();
    if (!slot) slot = std::make_shared<platform::secrets::LibsecretStore>(std::string(bundleIdentifier));
    // The copy keeps the store alive for its caller even if it is replaced meanwhile.
    return slot;
}

std::shared_ptr<platform::secrets::SecretStore> setKeychainStore(std::shared_ptr<platform::secrets::SecretStore> store) {
    std::lock_guard lock(storeMutex);
    auto previous = std::move(storeSlot());
    // Null is allowed: the next keychainStore() call then creates the default store.
    storeSlot() = std::move(store);
    return previous;
}

std::optional<std::string> readKeychainItem(std::string_view account) {
    auto result = keychainStore()->read(account);
    if (!result.status)
        keychainLogger().error("Keychain read for " + std::string(account) +
                               " failed: " + std::to_string(result.status.code));
    // Text that is not UTF-8 reads as none without a log entry, as the read itself succeeded.
    if (!result.value || !isValidUTF8(*result.value)) return std::nullopt;
    return std::move(result.value);
}

platform::secrets::Status writeKeychainItem(std::string_view account, std::optional<std::string_view> value) {
    // Replacing in one step (not delete, then add) keeps the old secret when the write fails.
    auto store = keychainStore();
    auto status = value && !value->empty() ? store->write(account, *value) : store->remove(account);
    if (!status)
        keychainLogger().error("Keychain write for " + std::string(account) + " failed: " + std::to_string(status.code));
    return status;
}

bool hasKeychainItem(std::string_view account) {
    auto item = readKeychainItem(account);
    // An empty item can exist if it was written directly to the store, and it counts as absent.
    return item && !item->empty();
}

}  // namespace ostrel
