/*
 * Prepares requests to AI and speech services, either through the relay with a device token or
 * directly with the user's key, and handles the registration that yields the token. registerInvite
 * stores the token and then sets "useRelay"; endpoint and fetchStatus read the token from the
 * keychain at each call, so a change counts from the next request on. Registration reports its
 * failures as errors, while fetchStatus turns a failed request or an unfit answer into none.
 */
#include "app/core/ai/RelayAccount.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/core/ai/AIError.h"
#include "app/core/ai/ServiceEndpoints.h"
#include "app/core/keychain/Keychain.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/Url.h"
#include "platform/log/Log.h"

namespace ostrel {

namespace {

const platform::log::Logger& relayLogger() {
    static const platform::log::Logger instance("relay");
    return instance;
}

// The two paths belong to different bases: directPath follows the service's own address, relayPath
// the relay's. OpenAI has two rows, which differ in their paths but share one keychain item.
struct ServiceRow {
    std::string_view displayName;
    std::string_view directPath;
    std::string_view keyItem;
    std::string_view relayPath;
};

// The enum value is the index, so the rows must stay in the order of RelayAccount::Service:
// openAIResponses is 2 and takes the third row. A new service needs its row at the matching
// position, or requests would go out with another service's path and key.
const ServiceRow& row(RelayAccount::Service service) {
    static const ServiceRow rows[] = {
        {"ElevenLabs", "v1/speech-to-text", "elevenlabs-api-key", "v1/elevenlabs/speech-to-text"},
        {"Anthropic", "v1/messages", "anthropic-api-key", "v1/anthropic/messages"},
        {"OpenAI", "v1/responses", "openai-api-key", "v1/openai/responses"},
        {"OpenAI", "v1/audio/transcriptions", "openai-api-key", "v1/openai/audio/transcriptions"},
    };
    return rows[static_cast<int>(service)];
}

// JSON that the platform's reader refuses, with its domain and code.
[[noreturn]] void throwJSONReadError() {
    throw platform::Error(std::string(platform::domains::cocoa), 3840,
                          "The data couldn't be read because it isn't in the correct format.");
}

}  // namespace

std::string_view RelayAccount::displayName(Service service) { return row(service).displayName; }

// Fills in method, time-out, address and credential, but neither a body nor a content type.
platform::http::Request RelayAccount::endpoint(Service service) {
    const auto& r = row(service);
    const auto endpoints = ServiceEndpoints::current();
    platform::http::Request request;
    request.method = "POST";
    request.timeout = endpoints.requestTimeout;
    if (isActive()) {
        // Read again: the account may have been disconnected in between.
        auto base = baseURL();
        auto token = readKeychainItem(tokenAccount);
        // If the address or the token is gone by now, control falls through to the user's own key
        // instead of failing.
        if (base && token) {
            request.url = appendingPath(*base, r.relayPath);
            request.setHeader("Authorization", "Bearer " + *token);
            return request;
        }
    }
    auto key = readKeychainItem(r.keyItem);
    // An empty stored key counts as missing; otherwise the request would go out with an empty
    // credential.
    if (!key || key->empty()) throw BackendError::missingKey(std::string(r.displayName));
    // The credential's header depends on the service: ElevenLabs and Anthropic each have their
    // own, while OpenAI takes a bearer token as the relay does.
    switch (service) {
        case Service::elevenLabs:
            request.url = appendingPath(endpoints.elevenLabs, r.directPath);
            request.setHeader("xi-api-key", *key);
            break;
        case Service::anthropic:
            request.url = appendingPath(endpoints.anthropic, r.directPath);
            request.setHeader("x-api-key", *key);
            break;
        case Service::openAIResponses:
        case Service::openAITranscriptions:
            request.url = appendingPath(endpoints.openAI, r.directPath);
            request.setHeader("Authorization", "Bearer " + *key);
            break;
    }
    return request;
}

// Each level is checked for its type before it is entered, so {"error":"busy"} gives none and
// {"error":{"message":"busy"}} gives "busy". A discarded parse result is not an object either,
// which lets registerInvite pass one in unchecked.
std::optional<std::string> RelayAccount::errorMessage(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto error = object.find("error");
    if (error == object.end() || !error->is_object()) return std::nullopt;
    auto message = error->find("message");
    if (message == error->end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

std::string RelayAccount::computerName() {
    char name[256] = {};
    // The last byte is held back and stays zero, because gethostname need not terminate a name it
    // had to cut.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Mac";
    return name;
}

void RelayAccount::registerInvite(std::string_view invite, std::stop_token stop) {
    auto base = baseURL();
    if (!base) {
        // baseURL() gives none in both cases; hasConfiguredAddress() tells an address that was
        // refused from one that was never set.
        if (hasConfiguredAddress()) throw BackendError::relay("the server address must use https.");
        throw BackendError::relay("no server address is configured.");
    }
    platform::http::Request request;
    request.method = "POST";
    request.url = appendingPath(*base, "v1/register");
    request.timeout = ServiceEndpoints::current().requestTimeout;
    request.setHeader("content-type", "application/json");
    request.body = nlohmann::json{{"invite", std::string(invite)}, {"name", computerName()}}.dump();

    // Transport errors and a stop leave the function here, before the keychain or the defaults
    // have been touched.
    auto result = fetchCancellable(*sharedSession(), request, stop);
    if (result.response.isSuccess()) {
        // The last argument turns parse exceptions off: a malformed body comes back as a discarded
        // value, which the next line turns into the reader's error.
        auto answer = nlohmann::json::parse(result.body, nullptr, false);
        if (answer.is_discarded()) throwJSONReadError();
        if (answer.is_object()) {
            auto token = answer.find("token");
            if (token != answer.end() && token->is_string()) {
                // Without a stored token the account would look connected yet never be used.
                if (!writeKeychainItem(tokenAccount, token->get<std::string>()))
                    throw BackendError::relay("the device token could not be stored.");
                // Set only once the token is in the keychain, so a failed write leaves the setting
                // as it was.
                platform::defaults::UserDefaults::standard()->set("useRelay", true);
                relayLogger().info("Registered with the relay");
                return;
            }
        }
    }
    // Reached by a status outside the success range and also by a successful answer without a
    // string "token". The body is parsed again because the first result exists only in the success
    // branch.
    relayLogger().error("Relay registration refused with status " + std::to_string(result.response.status));
    auto answer = nlohmann::json::parse(result.body, nullptr, false);
    throw BackendError::relay(errorMessage(answer).value_or("registration failed."));
}

bool RelayAccount::registerDefaultInviteIfNeeded(std::stop_token stop) {
    auto invite = defaultInvite();
    // Only the token's presence counts: one that the relay no longer accepts still prevents a new
    // registration.
    if (!invite || readKeychainItem(tokenAccount)) return false;
    // Errors from the registration pass through to the caller, so true means that a token has been
    // stored.
    registerInvite(*invite, stop);
    return true;
}

std::optional<RelayAccount::Status> RelayAccount::fetchStatus(std::stop_token stop) {
    auto base = baseURL();
    auto token = readKeychainItem(tokenAccount);
    // Unlike endpoint, this does not ask isActive(); an address and a token are enough to query
    // the account.
    if (!base || !token) return std::nullopt;
    platform::http::Request request;
    request.url = appendingPath(*base, "v1/me");
    request.timeout = ServiceEndpoints::current().requestTimeout;
    request.setHeader("Authorization", "Bearer " + *token);
    const auto answer = fetchJSONObject(request, stop);
    if (!answer) return std::nullopt;
    Status status;
    // Returns whether the value is acceptable, not whether it was there: a missing or null entry
    // leaves the field unset and passes, and only a wrong type fails.
    auto text = [&](const char* key, std::optional<std::string>& field) {
        auto it = answer->find(key);
        if (it == answer->end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        field = it->get<std::string>();
        return true;
    };
    auto number = [&](const char* key, std::optional<double>& field) {
        auto it = answer->find(key);
        if (it == answer->end() || it->is_null()) return true;
        if (!it->is_number()) return false;
        field = it->get<double>();
        return true;
    };
    // One field of the wrong type discards the whole status: "cap_usd": null merely leaves the cap
    // unset, but "cap_usd": "20" gives none even if the name was read.
    if (!text("name", status.name) || !text("label", status.label) || !number("spent_usd", status.spent_usd) ||
        !number("cap_usd", status.cap_usd))
        return std::nullopt;
    return status;
}

}  // namespace ostrel
