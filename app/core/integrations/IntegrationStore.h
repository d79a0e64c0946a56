#pragma once
// The user's webhook integrations: the list in the user defaults, each signing secret in the
// keychain, and the signed delivery of one event about one meeting to one integration.
// The list is used on the main thread; deliver() may run on any thread.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/foundation/Date.h"
#include "app/core/integrations/Integration.h"
#include "app/core/meetings/Delivery.h"
#include "app/core/meetings/Meeting.h"
#include "platform/core/Digest.h"

namespace platform::http {
class HttpClient;
}

namespace ostrel {

// What a delivery needs from the outside world; tests replace the waits and the clock.
struct DeliveryEnvironment {
    // Must not follow redirects: a delivery decides itself which ones it follows.
    std::shared_ptr<platform::http::HttpClient> client;
    // Waits on a monotonic clock; returns early when `stop` is requested.
    std::function<void(std::chrono::seconds, std::stop_token)> sleep;
    std::function<Date()> now;

    static DeliveryEnvironment standard();
};

class IntegrationStore {
public:
    static constexpr std::string_view defaultsKey = "integrations";
    // Where entries that could not be read are kept, so that saving the others loses nothing.
    static constexpr std::string_view unreadableKey = "integrations.broken";
    // Waits before attempts 1 to 4.
    static constexpr std::array<int, 4> retryDelays{0, 5, 30, 120};

    // Loads the list from the user defaults.
    IntegrationStore();
    explicit IntegrationStore(DeliveryEnvironment environment);

    const std::vector<Integration>& integrations() const noexcept { return integrations_; }
    // Every change of the list saves it.
    void setIntegrations(std::vector<Integration> integrations);
    // Changes the first integration with `id` (an edit of the settings); false when none has it.
    bool update(const UUID& id, const std::function<void(Integration&)>& change);
    // Called after every change of the list.
    void observe(std::function<void()> didChange);

    // A new integration, enabled, for notes only, with the transcript and a new secret.
    Integration add();
    // Removes every integration with `id` and the secret of that id.
    void remove(const UUID& id);
    // Writes the list to the user defaults; an encoding failure writes nothing.
    void save();

    // Sends `event` about `meeting` to `integration` in up to four attempts and tells how it
    // ended; never throws. A stop request only shortens the waits.
    Delivery deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration,
                     std::stop_token stop = {}) const;

    // The document of a delivery, ready for serialise().
    static nlohmann::json payload(WebhookEvent event, const Meeting& meeting, bool includeTranscript,
                                  const UUID& deliveryId, Date sentAt);
    // Compact JSON with sorted keys, "/" written as "\/"; none when a number is not finite or a
    // text is not UTF-8.
    static std::optional<std::string> serialise(const nlohmann::json& document);
    // Lower-case hexadecimal HMAC-SHA256 of timestamp + "." + body under the secret's bytes.
    static std::string signature(std::string_view secret, std::string_view timestamp, std::string_view body);

    // Whether a delivery follows a redirect from one address to another: same host, and never
    // from https to http.
    static bool followsRedirect(std::string_view from, std::string_view to);

    // A new signing secret: a fixed prefix and 32 random bytes in URL-safe Base64, 49 characters.
    static std::string newSecret();
    static constexpr std::string_view secretPrefix = "whkey_";
    // The keychain account of an integration's secret.
    static std::string secretAccount(const UUID& id);

private:
    void load();
    void changed();

    DeliveryEnvironment environment_;
    std::vector<Integration> integrations_;
    std::vector<std::function<void()>> observers_;
};

using platform::hexString;

// The texts a failed delivery records.
namespace DeliveryErrors {
inline constexpr std::string_view badURL = "The URL must start with https://";
inline constexpr std::string_view encoding = "Could not encode the payload";
inline constexpr std::string_view missingSecret =
    "No signing secret is stored for this integration. Generate a new secret in Settings.";
inline constexpr std::string_view redirectRefused =
    "The receiver redirected to another host or from https to http; the delivery was not sent there.";
}  // namespace DeliveryErrors

}  // namespace ostrel
