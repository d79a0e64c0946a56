/*
 * Lets the integrations tab edit one webhook integration at a time. The selection is held as an id
 * and looked up in the store at each use, so the setters, which go through edit(), do nothing
 * without a selection. Secrets are not cached here: they are read from the keychain under an
 * account name derived from the integration's id. One failed secret write is remembered together
 * with its id, and is shown while that integration is selected.
 */
#include "app/core/preferences/IntegrationsSettings.h"

#include "app/core/keychain/Keychain.h"

namespace ostrel {

std::vector<IntegrationsSettings::Row> IntegrationsSettings::rows() const {
    std::vector<Row> rows;
    for (const auto& i : store_.integrations()) rows.push_back({i.id, i.name, i.enabled});
    return rows;
}

void IntegrationsSettings::select(std::optional<UUID> id) { selection_ = std::move(id); }

// Null both without a selection and when the selected id is no longer in the store. The pointer
// refers to the store's own element, so use it at once and do not keep it across a change of the
// list.
const Integration* IntegrationsSettings::selected() const {
    if (!selection_) return nullptr;
    for (const auto& i : store_.integrations())
        if (i.id == *selection_) return &i;
    return nullptr;
}

void IntegrationsSettings::add() {
    const auto integration = store_.add();
    selection_ = integration.id;
    // The store adds the integration even when its secret could not be stored: say so, since
    // nothing can be delivered until a secret exists.
    if (!hasKeychainItem(IntegrationStore::secretAccount(integration.id)))
        secretError_ = {integration.id, "Could not store a signing secret in the keychain. Generate a new secret."};
}

void IntegrationsSettings::remove() {
    if (!selection_) return;
    store_.remove(*selection_);
    // The id is cleared after the store has used it; left in place, it would keep removeEnabled()
    // true for an integration that is gone.
    selection_.reset();
}

void IntegrationsSettings::edit(const std::function<void(Integration&)>& change) {
    if (selection_) store_.update(*selection_, change);
}

void IntegrationsSettings::setName(std::string_view name) { edit([&](Integration& i) { i.name = name; }); }
void IntegrationsSettings::setURL(std::string_view url) { edit([&](Integration& i) { i.url = url; }); }
void IntegrationsSettings::setEnabled(bool on) { edit([&](Integration& i) { i.enabled = on; }); }
void IntegrationsSettings::setIncludeTranscript(bool on) { edit([&](Integration& i) { i.includeTranscript = on; }); }
void IntegrationsSettings::setEvent(WebhookEvent event, bool on) {
    edit([&](Integration& i) {
        if (on) i.events.insert(event);
        else i.events.erase(event);
    });
}

std::string_view IntegrationsSettings::eventLabel(WebhookEvent event) {
    // Every event other than `transcribed` gets the notes label, so a new event needs its own case
    // here.
    return event == WebhookEvent::transcribed ? "Transcript ready" : "Notes ready";
}

bool IntegrationsSettings::secretStored() const {
    const auto* integration = selected();
    return integration && !secretForCopy().empty();
}

std::string IntegrationsSettings::secretText() const {
    // The bullets stand for a stored secret; with none, the field is empty and says so.
    if (!revealSecret_) {
        if (!secretStored()) return {};
        std::string bullets;
        // The count is fixed, so the masked field does not show how long the secret is.
        for (int i = 0; i < 24; ++i) bullets += "\u2022";
        return bullets;
    }
    return secretForCopy();
}

std::string IntegrationsSettings::secretForCopy() const {
    const auto* integration = selected();
    if (!integration) return {};
    // An item that cannot be read and an empty one both give empty text, which secretStored()
    // takes as no secret.
    return readKeychainItem(IntegrationStore::secretAccount(integration->id)).value_or("");
}

void IntegrationsSettings::generateSecret() {
    const auto* integration = selected();
    if (!integration) return;
    const auto id = integration->id;
    // Read before the write, because the failure message must tell whether an earlier secret
    // existed.
    const bool hadSecret = secretStored();
    if (auto status = writeKeychainItem(IntegrationStore::secretAccount(id), IntegrationStore::newSecret()); !status)
        secretError_ = {id, "Could not store the new secret in the keychain: " + status.message +
                                (hadSecret ? ". The previous secret still signs deliveries." : "")};
    else if (secretError_ && secretError_->first == id)
        secretError_.reset();
}

std::optional<std::string> IntegrationsSettings::secretError() const {
    if (secretError_ && selection_ && secretError_->first == *selection_) return secretError_->second;
    return std::nullopt;
}

}  // namespace ostrel
