/*
 * Builds the two error kinds through named factories, each pairing a finished sentence for the
 * user with the raw detail behind it. The enum value is stored as the numeric error code, from
 * which errorCase() recovers the case.
 */
#include "app/core/ai/AIError.h"

namespace ostrel {

AIError::AIError(Case c, std::string message, std::string description)
    : ErrorKind(std::string(AIErrorDomain), static_cast<std::int64_t>(c), std::move(description)),
      message_(std::move(message)) {}

AIError AIError::api(std::string message) {
    // Composed before the return because message is moved from there. With message "timeout" the
    // description becomes "AI request failed: timeout", while message() keeps "timeout" alone.
    std::string description = "AI request failed: " + message;
    return AIError(Case::api, std::move(message), std::move(description));
}

AIError AIError::refused() { return AIError(Case::refused, {}, "The AI model declined this request."); }

BackendError::BackendError(Case c, std::string payload, std::string description)
    : ErrorKind(std::string(BackendErrorDomain), static_cast<std::int64_t>(c), std::move(description)),
      payload_(std::move(payload)) {}

BackendError BackendError::missingKey(std::string service) {
    std::string description = "Add a " + service + " API key in Settings, or connect a Ostrel account.";
    return BackendError(Case::missingKey, std::move(service), std::move(description));
}

BackendError BackendError::relay(std::string message) {
    std::string description = "Ostrel account: " + message;
    return BackendError(Case::relay, std::move(message), std::move(description));
}

}  // namespace ostrel
