#pragma once
// The failures of AI requests and of the relay account, with the texts the user sees unchanged.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace ostrel {

inline constexpr std::string_view AIErrorDomain = "com.trelisk.Ostrel.AIError";
inline constexpr std::string_view BackendErrorDomain = "com.trelisk.Ostrel.BackendError";

// A failed AI request. The meeting pipeline stores its description as the meeting's error text.
class AIError : public platform::ErrorKind<AIError> {
public:
    enum class Case : std::int64_t { api = 0, refused = 1 };

    static AIError api(std::string message);
    static AIError refused();

    Case errorCase() const noexcept { return static_cast<Case>(code()); }
    // The message of `api`; empty for `refused`.
    const std::string& message() const noexcept { return message_; }

private:
    AIError(Case c, std::string message, std::string description);
    std::string message_;
};

// A missing provider key or a failure of the relay account.
class BackendError : public platform::ErrorKind<BackendError> {
public:
    enum class Case : std::int64_t { missingKey = 0, relay = 1 };

    // `service` is the display name, for example "OpenAI".
    static BackendError missingKey(std::string service);
    static BackendError relay(std::string message);

    Case errorCase() const noexcept { return static_cast<Case>(code()); }
    // The service name of `missingKey`, the message of `relay`.
    const std::string& payload() const noexcept { return payload_; }

private:
    BackendError(Case c, std::string payload, std::string description);
    std::string payload_;
};

// The two answers of the relay that mean the account itself stopped working.
inline constexpr std::string_view relayUsageLimitMessage = "this month's usage limit has been reached.";
inline constexpr std::string_view relayAccessRevokedMessage = "this computer's access has been revoked or has expired.";

}  // namespace ostrel
