#pragma once
// Where AI and speech requests go when they are not relayed, the time-outs they carry, and the
// two network sessions they share. The addresses and time-outs are replaceable so that tests can
// point every request at a local server.

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/http/HttpClient.h"

namespace ostrel {

struct ServiceEndpoints {
    // The services' public APIs; the paths of the endpoint table are appended.
    std::string anthropic = "https://api.anthropic.com";
    std::string openAI = "https://api.openai.com";
    std::string elevenLabs = "https://api.elevenlabs.io";
    // Longest silence on a request before it fails as timed out.
    std::chrono::duration<double> requestTimeout{60.0};
    // The local server's model list: the settings must not wait long for a server that hangs.
    std::chrono::duration<double> localModelsTimeout{3.0};

    static ServiceEndpoints current();
    // Replaces the endpoints process-wide (tests); returns the previous ones.
    static ServiceEndpoints replace(ServiceEndpoints endpoints);
};

// The session of relay registration, relay status and the local model list.
std::shared_ptr<platform::http::HttpClient> sharedSession();
// The session of every AI request; made once, on first use.
std::shared_ptr<platform::http::HttpClient> aiSession();
// Replaces both sessions (tests: a session of their own closes its connections when it goes);
// none makes a fresh one on next use.
void replaceSessions(std::shared_ptr<platform::http::HttpClient> shared,
                     std::shared_ptr<platform::http::HttpClient> ai);
// Limit on a whole AI exchange, long generations included.
inline constexpr std::chrono::seconds aiResourceTimeout{3600};

// `path` appended to the base address's path as path components ("v1/messages" after
// "https://relay.example/api" gives "https://relay.example/api/v1/messages"); a query stays last.
std::string appendingPath(std::string_view base, std::string_view path);

// The request's whole answer in memory. A stop during the transfer ends it with CancellationError.
platform::http::HttpClient::Result fetchCancellable(platform::http::HttpClient& client,
                                                    const platform::http::Request& request, std::stop_token stop);
// The JSON object of a 200 answer on the shared session; none when the request fails (a stop
// included), the status is another or the body is not a JSON object.
std::optional<nlohmann::json> fetchJSONObject(const platform::http::Request& request, std::stop_token stop);

}  // namespace ostrel
