/*
 * Holds the integrations in memory and mirrors them to the user defaults, with one keychain secret
 * per id. Construction loads the stored list; after that both ways of changing it, replacing the
 * list or editing one entry in place, end in changed(), which saves first and then calls the
 * observers. Adding and removing touch the keychain before the list, so an observer that is told
 * of the change finds the secret already written or gone.
 */
#include "app/core/integrations/IntegrationStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "app/core/keychain/Keychain.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

namespace ostrel {

namespace {

const platform::log::Logger& integrationsLogger() {
    static const platform::log::Logger instance("integrations");
    return instance;
}

}  // namespace

IntegrationStore::IntegrationStore() : IntegrationStore(DeliveryEnvironment::standard()) {}

IntegrationStore::IntegrationStore(DeliveryEnvironment environment) : environment_(std::move(environment)) { load(); }

void IntegrationStore::load() {
    auto defaults = platform::defaults::UserDefaults::standard();
    auto stored = defaults->object(defaultsKey);
    if (!stored) return;
    auto decoded = decodeIntegrations(*stored);
    if (decoded.skipped > 0) {
        // Saving the readable ones would drop the rest: keep the whole stored value aside first.
        defaults->set(unreadableKey, *stored);
        integrationsLogger().error("Skipped " + std::to_string(decoded.skipped) +
                                   " stored integration(s) that could not be read; the stored list is kept under " +
                                   std::string(unreadableKey));
        // With nothing readable the stored value stays as it is, and the next load meets it again.
        // The first later change overwrites it, but not the copy set aside above.
        if (decoded.integrations.empty()) return;
    }
    // This writes the readable entries straight back. No observer can be registered yet, as this
    // runs inside the constructor.
    setIntegrations(std::move(decoded.integrations));
}

void IntegrationStore::observe(std::function<void()> didChange) { observers_.push_back(std::move(didChange)); }

void IntegrationStore::changed() {
    // Saving comes first, so an observer that reads the user defaults sees the new list.
    save();
    for (const auto& observer : observers_) observer();
}

void IntegrationStore::setIntegrations(std::vector<Integration> integrations) {
    integrations_ = std::move(integrations);
    changed();
}

bool IntegrationStore::update(const UUID& id, const std::function<void(Integration&)>& change) {
    auto it = std::find_if(integrations_.begin(), integrations_.end(), [&](const auto& i) { return i.id == id; });
    if (it == integrations_.end()) return false;
    // The entry is edited in place. The edit should leave the id alone, because the keychain
    // account of the secret is derived from it.
    change(*it);
    changed();
    return true;
}

void IntegrationStore::save() {
    platform::defaults::UserDefaults::standard()->set(defaultsKey, encodeIntegrations(integrations_));
}

std::string IntegrationStore::secretAccount(const UUID& id) { return "webhook-" + id.uuidString(); }

std::string IntegrationStore::newSecret() {
    unsigned char key[32];
    if (RAND_bytes(key, sizeof key) != 1) throw std::runtime_error("the random source failed");
    // 32 bytes give 44 Base64 characters, and EVP_EncodeBlock adds a terminating zero that its
    // result does not count. The last of the 44 is one "=", which is dropped below: 43 characters
    // remain, 49 with the prefix.
    unsigned char base64[45];
    int length = EVP_EncodeBlock(base64, key, sizeof key);
    std::string text(reinterpret_cast<char*>(base64), static_cast<std::size_t>(length));
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return std::string(secretPrefix) + text;
}

Integration IntegrationStore::add() {
    Integration integration;
    integration.name = "New integration";
    integration.events = {WebhookEvent::notesReady};
    integration.includeTranscript = true;
    integration.enabled = true;
    // A failed keychain write is logged there; the integration is added all the same.
    writeKeychainItem(secretAccount(integration.id), newSecret());
    auto list = integrations_;
    list.push_back(integration);
    setIntegrations(std::move(list));
    return integration;
}

void IntegrationStore::remove(const UUID& id) {
    // The caller's id may refer to an entry of integrations_ itself. Erasing from a copy keeps it
    // unchanged until the work is done.
    auto list = integrations_;
    // The keychain is touched only when the list has the id; an unknown id still saves the list
    // and notifies.
    if (std::any_of(list.begin(), list.end(), [&](const auto& i) { return i.id == id; }))
        writeKeychainItem(secretAccount(id), std::nullopt);
    std::erase_if(list, [&](const auto& i) { return i.id == id; });
    setIntegrations(std::move(list));
}

}  // namespace ostrel
