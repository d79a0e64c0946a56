#pragma once
// The integrations tab: edits the webhook store's list in place, one integration at a time, and
// its signing secret in the keychain. Used on the main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/integrations/IntegrationStore.h"

namespace ostrel {

class IntegrationsSettings {
public:
    explicit IntegrationsSettings(IntegrationStore& store) : store_(store) {}

    struct Row {
        UUID id;
        std::string name;
        bool enabled;
    };
    std::vector<Row> rows() const;

    const std::optional<UUID>& selection() const noexcept { return selection_; }
    void select(std::optional<UUID> id);
    // The first integration with the selected id; none shows the empty state.
    const Integration* selected() const;
    bool removeEnabled() const noexcept { return selection_.has_value(); }

    void add();
    void remove();

    void setName(std::string_view name);
    void setURL(std::string_view url);
    void setEnabled(bool on);
    void setEvent(WebhookEvent event, bool on);
    void setIncludeTranscript(bool on);
    static std::string_view eventLabel(WebhookEvent event);

    bool revealSecret() const noexcept { return revealSecret_; }
    void toggleReveal() { revealSecret_ = !revealSecret_; }
    std::string_view revealTitle() const { return revealSecret_ ? "Hide" : "Show"; }
    // The secret in clear when revealed, else 24 bullets for a stored one; empty when none is
    // stored, and the field then shows `noSecretPlaceholder`.
    std::string secretText() const;
    bool secretStored() const;
    static constexpr std::string_view noSecretPlaceholder = "No secret stored";
    // What "Copy" puts on the clipboard: the stored secret, empty when missing.
    std::string secretForCopy() const;
    // Replaces the secret in one step; a failed write keeps the old one (when there was one, the
    // message says it still signs) and is shown.
    void generateSecret();
    // The last failed secret write of the selected integration.
    std::optional<std::string> secretError() const;

    static constexpr std::string_view emptyTitle = "Send meetings to your other tools";
    static constexpr std::string_view emptyDescription =
        "Add a webhook and Ostrel will POST each meeting's notes and transcript to it, signed so the receiver can trust it.";
    static constexpr std::string_view secretFooter =
        "Give this to the receiving system. Every request carries X-Trelisk-Signature: sha256=HMAC(secret, timestamp "
        "+ \".\" + body).";

private:
    void edit(const std::function<void(Integration&)>& change);

    IntegrationStore& store_;
    std::optional<UUID> selection_;
    bool revealSecret_ = false;
    std::optional<std::pair<UUID, std::string>> secretError_;
};

}  // namespace ostrel
