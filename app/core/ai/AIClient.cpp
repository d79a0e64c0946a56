#include "app/core/ai/AIClient.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/core/ai/AIError.h"
#include "app/core/ai/AIModel.h"
#include "app/core/ai/RelayAccount.h"
#include "app/core/ai/ServiceEndpoints.h"
#include "app/core/foundation/Text.h"
#include "app/core/settings/Settings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/Url.h"
#include "platform/http/UrlError.h"

namespace ostrel {

using platform::http::Request;

namespace {

// An error body is only ever quoted by its start; the rest is not kept.
constexpr std::size_t errorBodyLimit = 64 * 1024;

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

// JSON text of a request body. Text that is not valid UTF-8 cannot be sent; it becomes U+FFFD
// rather than failing the whole request.
std::string serialise(const nlohmann::json& body) {
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string joinLines(std::string_view body) {
    std::string joined;
    platform::http::LineSplitter splitter([&](std::string_view line) { joined.append(line); });
    splitter.feed(body);
    splitter.finish();
    return joined;
}

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// The characters of a bearer credential (RFC 6750's token68).
bool isBearerCharacter(char c) {
    return isTokenCharacter(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Provider keys: "sk-…", "sk-ant-…", "sk-proj-…", ElevenLabs' "sk_…".
bool looksLikeProviderKey(std::string_view token) {
    return token.size() >= 20 && (token.starts_with("sk-") || token.starts_with("sk_"));
}

constexpr std::string_view redacted = "[redacted]";

}  // namespace

// Event parsers

void parseAnthropicEvent(const nlohmann::json& event, AIStreamState& state) {
    const std::string* type = stringMember(event, "type");
    if (!type) return;
    if (*type == "content_block_delta") {
        if (const auto* delta = objectMember(event, "delta")) {
            const std::string* deltaType = stringMember(*delta, "type");
            const std::string* text = stringMember(*delta, "text");
            if (deltaType && *deltaType == "text_delta" && text) state.text += *text;
        }
    } else if (*type == "message_delta") {
        if (const auto* delta = objectMember(event, "delta"))
            if (const std::string* reason = stringMember(*delta, "stop_reason")) state.stopReason = *reason;
    } else if (*type == "error") {
        const auto* error = objectMember(event, "error");
        const std::string* message = error ? stringMember(*error, "message") : nullptr;
        throw AIError::api(message ? *message : "stream error");
    }
}

void parseResponsesEvent(const nlohmann::json& event, AIStreamState& state) {
    const std::string* type = stringMember(event, "type");
    if (!type) return;
    if (*type == "response.output_text.delta") {
        if (const std::string* delta = stringMember(event, "delta")) state.text += *delta;
    } else if (*type == "response.failed" || *type == "error") {
        const nlohmann::json* error = nullptr;
        if (const auto* response = objectMember(event, "response")) error = objectMember(*response, "error");
        if (!error) error = objectMember(event, "error");
        const std::string* message = error ? stringMember(*error, "message") : nullptr;
        throw AIError::api(message ? *message : "stream error");
    } else if (*type == "response.refusal.done") {
        throw AIError::refused();
    }
}

void parseChatCompletionsEvent(const nlohmann::json& event, AIStreamState& state) {
    if (const auto* error = objectMember(event, "error")) {
        const std::string* message = stringMember(*error, "message");
        throw AIError::api(message ? *message : "local model error");
    }
    auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty()) return;
    const auto* delta = objectMember(choices->front(), "delta");
    if (!delta) return;
    if (const std::string* content = stringMember(*delta, "content")) state.text += *content;
}

// Streaming

AIEventStreamReader::AIEventStreamReader(AIEventParser parser, AIStreamState& state)
    : parser_(std::move(parser)),
      state_(state),
      splitter_([this](std::string_view text) { line(text); }, maxEventLineLength) {}

void AIEventStreamReader::feed(std::string_view bytes) { splitter_.feed(bytes); }
void AIEventStreamReader::finish() { splitter_.finish(); }

void AIEventStreamReader::line(std::string_view text) {
    constexpr std::string_view prefix = "data: ";
    if (!text.starts_with(prefix)) return;
    text.remove_prefix(prefix.size());
    // Payloads that are not JSON (the end-of-stream marker among them) are skipped.
    auto event = nlohmann::json::parse(text, nullptr, false);
    if (event.is_discarded() || !event.is_object()) return;
    parser_(event, state_);
}

AIStreamState streamEvents(const Request& request, const AIEventParser& parser, std::stop_token stop) {
    Request sent = request;
    if (!sent.totalTimeout) sent.totalTimeout = aiResourceTimeout;

    AIStreamState state;
    AIEventStreamReader reader(parser, state);
    bool success = false;
    std::string errorBody;
    platform::http::StreamCallbacks callbacks;
    callbacks.onResponse = [&](const platform::http::Response& response) {
        success = response.isSuccess();
        return true;
    };
    callbacks.onData = [&](std::string_view data) {
        if (success) reader.feed(data);
        else if (errorBody.size() < errorBodyLimit) errorBody.append(data.substr(0, errorBodyLimit - errorBody.size()));
    };
    // An error event inside a successful stream may echo the key just like an error body.
    auto redacted = [&](const AIError& e) {
        return e.errorCase() == AIError::Case::api ? AIError::api(redactSecrets(e.message(), requestSecrets(request))) : e;
    };
    platform::http::Response response;
    try {
        response = aiSession()->perform(sent, callbacks, stop);
    } catch (const platform::http::UrlError& e) {
        if (e.urlCode() == platform::http::UrlErrorCode::cancelled && stop.stop_requested())
            throw platform::CancellationError();
        throw;
    } catch (const AIError& e) {
        throw redacted(e);
    }
    if (response.status == 0) throw AIError::api("no response");
    if (!response.isSuccess())
        throw AIError::api(httpStatusError(response.status, joinLines(errorBody), requestSecrets(request)));
    try {
        reader.finish();
    } catch (const AIError& e) {
        throw redacted(e);
    }
    return state;
}

AIStreamState streamAnthropic(const Request& request, std::stop_token stop) {
    return streamEvents(request, parseAnthropicEvent, stop);
}

std::string streamResponses(const Request& request, std::stop_token stop) {
    return streamEvents(request, parseResponsesEvent, stop).text;
}

std::string streamChatCompletions(const Request& request, std::stop_token stop) {
    return streamEvents(request, parseChatCompletionsEvent, stop).text;
}

// Error texts

std::vector<std::string> requestSecrets(const Request& request) {
    std::vector<std::string> secrets;
    for (const auto& [name, value] : request.headers) {
        std::string_view v = value;
        if (startsWithNoCase(name, "authorization")) {
            if (startsWithNoCase(v, "bearer ")) v.remove_prefix(7);
        } else if (!startsWithNoCase(name, "x-api-key") && !startsWithNoCase(name, "xi-api-key")) {
            continue;
        }
        if (!v.empty()) secrets.emplace_back(v);
    }
    return secrets;
}

std::string redactSecrets(std::string_view text, std::span<const std::string> secrets) {
    std::string out(text);
    // The request's own credentials first, longest first so that none leaves a piece behind.
    std::vector<std::string> known(secrets.begin(), secrets.end());
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& secret : known) {
        // Very short values would blank ordinary words; no real credential is that short.
        if (secret.size() < 6) continue;
        for (auto at = out.find(secret); at != std::string::npos; at = out.find(secret, at + redacted.size()))
            out.replace(at, secret.size(), redacted);
    }

    std::string result;
    result.reserve(out.size());
    std::size_t i = 0;
    while (i < out.size()) {
        if (startsWithNoCase(std::string_view(out).substr(i), "bearer") &&
            (i == 0 || !isTokenCharacter(out[i - 1]))) {
            std::size_t j = i + 6;
            std::size_t spaces = j;
            while (spaces < out.size() && (out[spaces] == ' ' || out[spaces] == '\t')) ++spaces;
            std::size_t end = spaces;
            while (end < out.size() && isBearerCharacter(out[end])) ++end;
            if (spaces > j && end > spaces && std::string_view(out).substr(spaces, end - spaces) != redacted) {
                result.append(out, i, spaces - i);
                result.append(redacted);
                i = end;
                continue;
            }
        }
        if (isTokenCharacter(out[i]) && (i == 0 || !isTokenCharacter(out[i - 1]))) {
            std::size_t end = i;
            while (end < out.size() && isTokenCharacter(out[end])) ++end;
            if (looksLikeProviderKey(std::string_view(out).substr(i, end - i))) {
                result.append(redacted);
            } else {
                result.append(out, i, end - i);
            }
            i = end;
            continue;
        }
        result.push_back(out[i++]);
    }
    return result;
}

std::string httpStatusError(int status, std::string_view body, std::span<const std::string> secrets) {
    if (RelayAccount::isActive()) {
        if (status == 402) return std::string(relayUsageLimitMessage);
        if (status == 401) return std::string(relayAccessRevokedMessage);
    }
    return "HTTP " + std::to_string(status) + " " + prefixCharacters(redactSecrets(body, secrets), 300);
}

// Providers

std::string askAnthropic(std::string_view system, std::string_view prompt, AITask task, std::stop_token stop) {
    auto model = AIModel::configuredModelID(AIProvider::current(), task);
    auto request = RelayAccount::endpoint(RelayAccount::Service::anthropic);
    request.setHeader("anthropic-version", "2026-10-21");
    request.setHeader("anthropic-beta", "server-side-fallback-2026-07-01");
    request.setHeader("content-type", "application/json");
    request.body = serialise({
        {"model", model},
        {"max_tokens", 64000},
        {"stream", true},
        {"system", system},
        {"output_config", {{"effort", task == AITask::notes ? "high" : "low"}}},
        {"fallbacks", "default"},
        {"messages", nlohmann::json::array({{{"role", "user"}, {"content", prompt}}})},
    });
    auto state = streamAnthropic(request, stop);
    if (state.stopReason == "refusal") throw AIError::refused();
    return trimWhitespaceAndNewlines(state.text);
}

std::string askOpenAI(std::string_view instructions, std::string_view input, AITask task, std::stop_token stop) {
    auto model = AIModel::configuredModelID(AIProvider::current(), task);
    auto request = RelayAccount::endpoint(RelayAccount::Service::openAIResponses);
    request.setHeader("content-type", "application/json");
    request.body = serialise({{"model", model}, {"instructions", instructions}, {"input", input}, {"stream", true}});
    return trimWhitespaceAndNewlines(streamResponses(request, stop));
}

std::string stripThinking(std::string_view answer) {
    constexpr std::string_view close = "</think>";
    auto at = answer.find(close);
    if (at != std::string_view::npos) answer.remove_prefix(at + close.size());
    return trimWhitespaceAndNewlines(answer);
}

std::exception_ptr localServerError(std::exception_ptr error, std::string_view baseAddress) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::http::UrlError& e) {
        if (e.urlCode() == platform::http::UrlErrorCode::cannotConnectToHost)
            return std::make_exception_ptr(AIError::api("no local model server is running at " +
                                                        std::string(baseAddress) + ". Start Ollama or LM Studio."));
    } catch (...) {
    }
    return error;
}

namespace {

// The configured local server address; none when it is not an http(s) address.
std::optional<std::string> localServerAddress() {
    auto text = platform::defaults::UserDefaults::standard()->string("localServer")
                    .value_or(std::string(Settings::defaultLocalServer));
    auto url = platform::http::Url::parse(text);
    if (!url || url->host.empty() || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
    return text;
}

}  // namespace

std::string askLocal(std::string_view system, std::string_view prompt, std::stop_token stop) {
    // The local server has one model for every task.
    auto model = AIModel::configuredModelID(AIProvider::local, AITask::notes);
    if (model.empty()) throw AIError::api("choose a local model in Settings.");
    auto base = localServerAddress();
    if (!base) throw AIError::api("the local server address in Settings is not valid.");

    Request request;
    request.method = "POST";
    request.url = appendingPath(*base, "chat/completions");
    request.timeout = ServiceEndpoints::current().requestTimeout;
    request.setHeader("content-type", "application/json");
    request.body = serialise({
        {"model", model},
        {"stream", true},
        {"messages", nlohmann::json::array({{{"role", "system"}, {"content", system}},
                                            {{"role", "user"}, {"content", prompt}}})},
    });
    std::string answer;
    try {
        answer = streamChatCompletions(request, stop);
    } catch (...) {
        std::rethrow_exception(localServerError(std::current_exception(), *base));
    }
    return stripThinking(answer);
}

std::optional<std::vector<std::string>> fetchLocalModels(std::stop_token stop) {
    auto base = localServerAddress();
    if (!base) return std::nullopt;
    Request request;
    request.url = appendingPath(*base, "models");
    // Bounds the whole wait, so a server that accepts and never answers cannot hold the settings.
    request.timeout = ServiceEndpoints::current().localModelsTimeout;
    request.totalTimeout = request.timeout;
    const auto answer = fetchJSONObject(request, stop);
    if (!answer) return std::nullopt;
    auto data = answer->find("data");
    if (data == answer->end() || !data->is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& element : *data) {
        if (!element.is_object()) return std::nullopt;
        if (const std::string* id = stringMember(element, "id")) ids.push_back(*id);
    }
    // UTF-8 byte order is code point order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string askCurrentProvider(std::string_view instructions, std::string_view text, AITask task,
                               std::stop_token stop) {
    switch (AIProvider::current()) {
        case AIProvider::claude: return askAnthropic(instructions, text, task, stop);
        case AIProvider::openai: return askOpenAI(instructions, text, task, stop);
        case AIProvider::local: return askLocal(instructions, text, stop);
    }
    return {};
}

}  // namespace ostrel
