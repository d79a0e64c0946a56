/*
 * Keeps secrets in a map under one mutex; a status set by failChanges() makes later writes and
 * removals fail while reads go on working.
 */
#include "platform/secrets/SecretStore.h"

namespace platform::secrets {

ReadResult InMemorySecretStore::read(std::string_view account) {
    std::lock_guard lock(mutex_);
    if (auto it = items_.find(account); it != items_.end()) return {it->second, {}};
    return {};
}

Status InMemorySecretStore::write(std::string_view account, std::string_view value) {
    std::lock_guard lock(mutex_);
    if (!changeStatus_) return changeStatus_;
    items_.insert_or_assign(std::string(account), std::string(value));
    return {};
}

Status InMemorySecretStore::remove(std::string_view account) {
    std::lock_guard lock(mutex_);
    // Tested before the lookup, so an injected failure is returned even for a missing item, and
    // the map stays unchanged.
    if (!changeStatus_) return changeStatus_;
    if (auto it = items_.find(account); it != items_.end()) items_.erase(it);
    return {};
}

void InMemorySecretStore::failChanges(Status status) {
    std::lock_guard lock(mutex_);
    changeStatus_ = std::move(status);
}

}  // namespace platform::secrets
