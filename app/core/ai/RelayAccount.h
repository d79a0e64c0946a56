#pragma once
// The relay account: AI and speech requests sent through a relay server with a device token
// instead of the user's own keys. Stateless; everything is read anew at each call from the user
// defaults, the information dictionary and the keychain.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/core/settings/RelayConnection.h"
#include "platform/http/HttpClient.h"

namespace ostrel {

// Where the relay is and whether it is active: RelayConnection.
class RelayAccount : public RelayConnection {
public:
    RelayAccount() = delete;

    // The services of the endpoint table.
    enum class Service { elevenLabs, anthropic, openAIResponses, openAITranscriptions };

    // The account as the relay reports it; every field may be absent.
    struct Status {
        std::optional<std::string> name;
        std::optional<std::string> label;
        std::optional<double> spent_usd;
        std::optional<double> cap_usd;
        bool operator==(const Status&) const = default;
    };

    // Registers this machine with an invite code and stores the device token the relay issues.
    // Throws BackendError::relay for a refusal, the transport's UrlError, or the JSON reader's
    // error for a 2xx body that is not JSON.
    static void registerInvite(std::string_view invite, std::stop_token stop = {});
    // At start-up: registers with the invite that comes with the application, only when there is
    // one and no device token is stored yet. Returns whether it registered.
    static bool registerDefaultInviteIfNeeded(std::stop_token stop = {});
    // The account's status; none when anything fails.
    static std::optional<Status> fetchStatus(std::stop_token stop = {});

    // The POST request of a service: relayed with the device token when the relay is active,
    // else to the service's own address with the user's key. Throws BackendError::missingKey.
    static platform::http::Request endpoint(Service service);
    // The service's display name: "ElevenLabs", "Anthropic" or "OpenAI".
    static std::string_view displayName(Service service);

    // The string "message" inside the object "error" of a decoded answer.
    static std::optional<std::string> errorMessage(const nlohmann::json& object);
    // The name this machine registers under: its host name, or "Mac" when it has none.
    static std::string computerName();
};

}  // namespace ostrel
