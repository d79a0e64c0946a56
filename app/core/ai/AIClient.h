#pragma once
// The AI client: one instruction text and one user text in, one answer text out, streamed from
// Anthropic Messages, OpenAI Responses or a local chat-completions server, directly with the
// user's key or through the relay account. Every call blocks its thread and honours the stop
// token; a stop ends it with CancellationError.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/ai/AIProvider.h"
#include "platform/http/HttpClient.h"

namespace ostrel {

// What a request is for: it selects the model and, for Anthropic, the effort.
enum class AITask { notes, translation };

// What one streamed request has gathered.
struct AIStreamState {
    std::string text;
    std::optional<std::string> stopReason;  // Anthropic only
};

// Reads one decoded event object into the state, or throws AIError.
using AIEventParser = std::function<void(const nlohmann::json&, AIStreamState&)>;

void parseAnthropicEvent(const nlohmann::json& event, AIStreamState& state);
void parseResponsesEvent(const nlohmann::json& event, AIStreamState& state);
void parseChatCompletionsEvent(const nlohmann::json& event, AIStreamState& state);

// Turns the body bytes of a 2xx answer into events: lines may be cut anywhere by the network,
// even inside a character. Only lines that begin with "data: " and carry a JSON object count.
// A line beyond maxEventLineLength throws UrlError(dataLengthExceedsMaximum): no event of a
// provider comes near it, while an endless line would take all memory.
inline constexpr std::size_t maxEventLineLength = 16 << 20;
class AIEventStreamReader {
public:
    AIEventStreamReader(AIEventParser parser, AIStreamState& state);
    void feed(std::string_view bytes);
    void finish();

private:
    void line(std::string_view text);
    AIEventParser parser_;
    AIStreamState& state_;
    platform::http::LineSplitter splitter_;
};

// Sends a fully built request on the AI session and runs its event stream through the parser.
AIStreamState streamEvents(const platform::http::Request& request, const AIEventParser& parser,
                           std::stop_token stop = {});
AIStreamState streamAnthropic(const platform::http::Request& request, std::stop_token stop = {});
std::string streamResponses(const platform::http::Request& request, std::stop_token stop = {});
std::string streamChatCompletions(const platform::http::Request& request, std::stop_token stop = {});

// The message of the `api` error for a non-2xx answer: the relay's own two messages for 402 and
// 401 while the relay is active, else "HTTP <status> " and the first 300 characters of the body
// with every credential removed (see redactSecrets).
std::string httpStatusError(int status, std::string_view body, std::span<const std::string> secrets = {});
// `text` without the given secrets, bearer values and anything shaped like a provider key; each
// becomes "[redacted]". Error bodies may echo them, and they end up shown and stored.
std::string redactSecrets(std::string_view text, std::span<const std::string> secrets = {});
// The credentials a request carries (key headers, bearer token).
std::vector<std::string> requestSecrets(const platform::http::Request& request);

std::string askAnthropic(std::string_view system, std::string_view prompt, AITask task, std::stop_token stop = {});
std::string askOpenAI(std::string_view instructions, std::string_view input, AITask task, std::stop_token stop = {});
std::string askLocal(std::string_view system, std::string_view prompt, std::stop_token stop = {});

// Everything up to and including the first "</think>" dropped, then trimmed.
std::string stripThinking(std::string_view answer);
// A refused connection to the local server becomes the message that says to start one; any
// other error stays as it is.
std::exception_ptr localServerError(std::exception_ptr error, std::string_view baseAddress);
// The local server's model ids, sorted by code point; none when anything fails.
std::optional<std::vector<std::string>> fetchLocalModels(std::stop_token stop = {});

// Sends the texts to the provider that is current at this moment.
std::string askCurrentProvider(std::string_view instructions, std::string_view text, AITask task,
                               std::stop_token stop = {});

}  // namespace ostrel
