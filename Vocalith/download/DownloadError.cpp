/*
 * Builds the download errors, each with a finished message and the values it was made from, so
 * that callers can inspect a failure without parsing text. The factories compose the message first
 * and move their arguments into the error afterwards; the reverse order would put emptied strings
 * into the message. The same stored text and path fields serve several cases, so what they hold
 * depends on the case.
 */
#include "Vocalith/download/DownloadError.h"

#include <cmath>

namespace vocalith {

// The enumerator's number becomes the error code in the base, so renumbering the cases changes the
// codes that callers see.
DownloadError::DownloadError(Case c, std::string description)
    : ErrorKind(std::string(domain), static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

DownloadError DownloadError::rateLimited(int statusCode, std::string message) {
    DownloadError e(Case::rateLimited, "Hugging Face rate limit encountered: " + message);
    e.statusCode_ = statusCode;
    e.text_ = std::move(message);
    return e;
}

DownloadError DownloadError::downloadFailed(std::string path, std::shared_ptr<const platform::Error> underlying) {
    // A null underlying error is allowed: the message gets a general phrase and the stored pointer
    // stays null.
    std::string detail = underlying ? underlying->description() : std::string("An unknown error occurred.");
    DownloadError e(Case::downloadFailed, "Failed to download " + path + ": " + detail);
    e.path_ = std::move(path);
    e.underlying_ = std::move(underlying);
    return e;
}

DownloadError DownloadError::modelNotFound(std::string path) {
    DownloadError e(Case::modelNotFound, "Model file not found: " + path);
    e.path_ = std::move(path);
    return e;
}

DownloadError DownloadError::htmlErrorResponse(std::string path, std::string snippet) {
    DownloadError e(Case::htmlErrorResponse,
                    "HuggingFace returned HTML instead of JSON for " + path + " (rate limit or server issue): " + snippet);
    e.path_ = std::move(path);
    e.text_ = std::move(snippet);
    return e;
}

DownloadError DownloadError::invalidArtifact(std::string path, std::string reason) {
    DownloadError e(Case::invalidArtifact,
                    "Downloaded artifact for " + path + " is invalid (" + reason + "); refusing to cache it.");
    e.path_ = std::move(path);
    e.text_ = std::move(reason);
    return e;
}

DownloadError DownloadError::overCap(std::string path, std::int64_t maxBytes) {
    // Shares the invalidArtifact case, so handlers of that case catch it too; only the flag tells
    // it apart. A cap of 100 reads "larger than 100 bytes".
    DownloadError e = invalidArtifact(std::move(path), "larger than " + std::to_string(maxBytes) + " bytes");
    e.overCap_ = true;
    return e;
}

DownloadError DownloadError::stalled(std::string path, double window) {
    // Only the message is cut to whole seconds, so 120.0 reads "120s" and 0.5 reads "0s"; window_
    // keeps the exact value.
    const auto seconds = static_cast<std::int64_t>(std::trunc(window));
    DownloadError e(Case::stalled, "Download of " + path + " stalled (no meaningful progress for " +
                                       std::to_string(seconds) + "s); cancelled for retry.");
    e.path_ = std::move(path);
    e.window_ = window;
    return e;
}

DownloadError DownloadError::networkDisabled(std::string operation) {
    DownloadError e(Case::networkDisabled, "Vocalith offline mode: " + operation + " blocked");
    e.text_ = std::move(operation);
    return e;
}

DownloadError DownloadError::modelMissing(std::string repo, std::vector<std::string> missing) {
    std::string joined;
    // The separator goes before every name but the first: "a" and "b" give "a, b", and an empty
    // list gives an empty string.
    for (size_t i = 0; i < missing.size(); ++i) joined += (i ? ", " : "") + missing[i];
    DownloadError e(Case::modelMissing, "Vocalith offline mode: required models missing for " + repo + ": " + joined);
    e.path_ = std::move(repo);
    e.missing_ = std::move(missing);
    return e;
}

DownloadError DownloadError::invalidResponse() {
    return DownloadError(Case::invalidResponse, "Received an invalid response from Hugging Face.");
}

// Returns a plain platform error in the HTTP domain, not a DownloadError, with the status itself
// as its code: 404 gives code 404.
platform::Error httpStatusError(int status) {
    return platform::Error(std::string(platform::domains::http), status,
                           "The operation couldn\u2019t be completed. (HTTP error " + std::to_string(status) + ".)");
}

}  // namespace vocalith
